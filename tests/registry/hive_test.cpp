// Hives: several processes at once, durability across a killed process, corrupt files, the change
// counter and the default directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "registry_test_util.h"
#include "support/temp_dir.h"

using namespace registry_test;

namespace {

// Points the registry at another directory for the scope.
class RegistryDir {
 public:
  explicit RegistryDir(const std::string& dir) {
    const char* old = getenv("PLATFORM_REGISTRY_DIR");
    old_ = old ? old : "";
    setenv("PLATFORM_REGISTRY_DIR", dir.c_str(), 1);
  }
  ~RegistryDir() { setenv("PLATFORM_REGISTRY_DIR", old_.c_str(), 1); }

 private:
  std::string old_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs fn in a child process; its exit code is fn's result.
pid_t Spawn(int (*fn)(int), int arg) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn(arg));
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

int AddValues(int writer) {
  HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Concurrent");
  if (!key) return 1;
  for (int i = 0; i < 500; ++i) {
    std::string n = "w" + std::to_string(writer) + "_" + std::to_string(i);
    DWORD v = DWORD(i);
    if (RegSetValueExW(key, std::u16string(n.begin(), n.end()).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v),
                       4) != ERROR_SUCCESS)
      return 2;
  }
  RegCloseKey(key);
  return 0;
}

TEST(Hive, TwoProcessesWritingAtOnceLoseNothing) {
  // The parent has used the hive already, so the children start with its connections copied.
  Key warm(CreateKey(HKEY_CURRENT_USER, u"Software\\Concurrent"));
  pid_t a = Spawn(AddValues, 1), b = Spawn(AddValues, 2);
  EXPECT_EQ(ExitCode(a), 0);
  EXPECT_EQ(ExitCode(b), 0);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(warm.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 1000u);
}

TEST(Hive, ProcessesOpeningANewHiveTogetherAllSucceed) {
  testing_support::TempDir dir("tarvik-fresh");
  std::vector<pid_t> children;
  for (int i = 0; i < 8; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("PLATFORM_REGISTRY_DIR", dir.path().c_str(), 1);
      std::string n = "v" + std::to_string(i);
      _exit(SetString(HKEY_LOCAL_MACHINE, std::u16string(n.begin(), n.end()).c_str(), u"x") == ERROR_SUCCESS ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) EXPECT_EQ(ExitCode(pid), 0);
  RegistryDir use(dir.path());
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 8u);
}

TEST(Hive, AWriteReportedDoneSurvivesAKilledProcess) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Killed");
    char ok = key && SetString(key, u"v", u"kept") == ERROR_SUCCESS ? 'y' : 'n';
    (void)!write(fds[1], &ok, 1);
    pause();  // killed here, with the key still open
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(fds[0], &ok, 1), 1);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(fds[0]);
  close(fds[1]);
  ASSERT_EQ(ok, 'y');
  char16_t buf[16];
  DWORD cb = sizeof buf;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Killed", u"v", RRF_RT_REG_SZ, nullptr, buf, &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(buf), u"kept");
}

constexpr uint32_t kKeyMade = 0xFFFFFFFF;

// Writes values as fast as it can, reporting each one on the pipe once its call has returned; the
// key it writes into is reported first.
[[noreturn]] void WriteUntilKilled(int fd, int round) {
  HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\KilledAtRandom");
  if (!key) _exit(2);
  if (write(fd, &kKeyMade, sizeof kKeyMade) != sizeof kKeyMade) _exit(4);
  for (uint32_t n = 0;; ++n) {
    std::string name = "r" + std::to_string(round) + "_" + std::to_string(n);
    DWORD value = n;
    if (RegSetValueExW(key, std::u16string(name.begin(), name.end()).c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&value), sizeof value) != ERROR_SUCCESS)
      _exit(3);
    if (write(fd, &n, sizeof n) != sizeof n) _exit(4);
  }
}

TEST(Hive, EveryWriteReportedDoneSurvivesAWriterKilledAtAnyMoment) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 25000);
  std::vector<std::vector<uint32_t>> reported;
  for (int round = 0; round < 8; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      WriteUntilKilled(fds[1], round);
    }
    close(fds[1]);
    // The moment is random among the value writes, however slowly the writer starts.
    uint32_t made = 0;
    const bool started = read(fds[0], &made, sizeof made) == ssize_t(sizeof made) && made == kKeyMade;
    if (started) usleep(useconds_t(delay_us(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(started) << "the writer could not make its key";
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own: exit " << WEXITSTATUS(status);
    reported.emplace_back();
    for (uint32_t n; read(fds[0], &n, sizeof n) == ssize_t(sizeof n);) reported.back().push_back(n);
    close(fds[0]);
  }
  // This process opens the hive only now, after all the writers died.
  Key key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\KilledAtRandom", 0, KEY_READ, key.put()), ERROR_SUCCESS);
  size_t total = 0;
  for (size_t round = 0; round < reported.size(); ++round) {
    for (uint32_t n : reported[round]) {
      std::string name = "r" + std::to_string(round) + "_" + std::to_string(n);
      DWORD value = ~n, size = sizeof value;
      ASSERT_EQ(RegQueryValueExW(key.get(), std::u16string(name.begin(), name.end()).c_str(), nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&value), &size),
                ERROR_SUCCESS)
          << name << " was reported written";
      EXPECT_EQ(value, n);
      ++total;
    }
  }
  EXPECT_GT(total, 0u) << "no writer got as far as one value";
}

TEST(Hive, CorruptHiveGivesBadDbAndIsLeftAlone) {
  testing_support::TempDir dir("tarvik-corrupt");
  std::string garbage(8192, 'x');
  { std::ofstream(dir.path() + "/user.db", std::ios::binary) << garbage; }
  RegistryDir use(dir.path());
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_BADDB);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_BADDB);
  EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_NONE, nullptr, 0), ERROR_BADDB);
  EXPECT_EQ(ReadFile(dir.path() + "/user.db"), garbage) << "never reset";
  // The other hive is unaffected; the classes view still has the machine's side.
  Key machine(CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Fine"));
  EXPECT_NE(machine.get(), nullptr);
}

TEST(Hive, DamagedDatabasePagesGiveBadDb) {
  testing_support::TempDir dir("tarvik-damaged");
  std::string path = dir.path() + "/machine.db";
  {
    pid_t pid = fork();
    if (pid == 0) {
      // A hive with some content, written by a process that then goes away.
      setenv("PLATFORM_REGISTRY_DIR", dir.path().c_str(), 1);
      HKEY key = CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Damaged");
      for (int i = 0; key && i < 200; ++i) {
        std::string n = "value" + std::to_string(i);
        SetString(key, std::u16string(n.begin(), n.end()).c_str(), std::u16string(100, u'x'));
      }
      RegCloseKey(key);
      exit(key ? 0 : 1);  // closing the connection folds the log into the database file
    }
    ASSERT_EQ(ExitCode(pid), 0);
  }
  std::string bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), 8192u);
  for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = char(0xA5 ^ (i * 31));
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }
  RegistryDir use(dir.path());
  HKEY key = nullptr;
  LONG err = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Damaged", 0, KEY_READ, &key);
  if (err == ERROR_SUCCESS) {
    DWORD values = 0;
    err = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                           nullptr, nullptr);
    RegCloseKey(key);
  }
  EXPECT_EQ(err, ERROR_BADDB);
}

TEST(Hive, ChangeCounterMovesWithEveryWriteOfAnyProcess) {
  Key key(CreateKey(HKEY_CURRENT_USER, u"Software\\Counter"));
  uint64_t c0 = platform::RegistryChangeCounter();
  BYTE buf[8];
  DWORD cb = sizeof buf;
  RegQueryValueExW(key.get(), u"v", nullptr, nullptr, buf, &cb);
  EXPECT_EQ(platform::RegistryChangeCounter(), c0) << "reads change nothing";
  ASSERT_EQ(SetString(key.get(), u"v", u"1"), ERROR_SUCCESS);
  uint64_t c1 = platform::RegistryChangeCounter();
  EXPECT_NE(c1, c0);
  Key m(CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Counter"));
  uint64_t c2 = platform::RegistryChangeCounter();
  EXPECT_NE(c2, c1) << "the machine hive counts too";
  pid_t pid = Spawn([](int) { return SetString(HKEY_CURRENT_USER, u"fromchild", u"x") == ERROR_SUCCESS ? 0 : 1; }, 0);
  ASSERT_EQ(ExitCode(pid), 0);
  EXPECT_NE(platform::RegistryChangeCounter(), c2);
}

// The board file of the registry directory: a sequence, then the pids of writers inside a commit.
void PutWriterPid(const std::string& dir, int slot, int32_t pid) {
  std::fstream f(dir + "/changes", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(8 + 4 * slot);
  f.write(reinterpret_cast<const char*>(&pid), 4);
}

TEST(Hive, ChangeCounterSurvivesAWriterKilledInsideItsCommit) {
  std::string dir = getenv("PLATFORM_REGISTRY_DIR");
  Key key(CreateKey(HKEY_CURRENT_USER, u"Software\\Board"));
  const uint64_t kSlowPath = uint64_t(1) << 63;
  uint64_t quiet = platform::RegistryChangeCounter();
  EXPECT_EQ(quiet & kSlowPath, 0u);
  // A live writer under way: the counter is read from the hives, and still follows writes.
  PutWriterPid(dir, 7, int32_t(getpid()));
  uint64_t busy = platform::RegistryChangeCounter();
  EXPECT_NE(busy, quiet);
  EXPECT_EQ(platform::RegistryChangeCounter(), busy);
  ASSERT_EQ(SetString(key.get(), u"v", u"1"), ERROR_SUCCESS);
  EXPECT_NE(platform::RegistryChangeCounter(), busy);
  // A writer that died there: its slot is cleared and the cheap counter is back.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  PutWriterPid(dir, 7, int32_t(dead));
  uint64_t healed = platform::RegistryChangeCounter();
  EXPECT_EQ(healed & kSlowPath, 0u);
  EXPECT_NE(healed, quiet);
  ASSERT_EQ(SetString(key.get(), u"v", u"2"), ERROR_SUCCESS);
  EXPECT_NE(platform::RegistryChangeCounter(), healed);
}

TEST(Hive, DefaultDirectoryIsOwnerOnly) {
  testing_support::TempDir base("tarvik-xdg");
  std::string old = getenv("PLATFORM_REGISTRY_DIR");
  std::string xdg = base.path() + "/data";
  unsetenv("PLATFORM_REGISTRY_DIR");
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  LONG err = SetString(HKEY_CURRENT_USER, u"probe", u"x");
  setenv("PLATFORM_REGISTRY_DIR", old.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(err, ERROR_SUCCESS);
  struct stat st;
  ASSERT_EQ(stat((xdg + "/tarvik/registry").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((xdg + "/tarvik/registry/user.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

}  // namespace
