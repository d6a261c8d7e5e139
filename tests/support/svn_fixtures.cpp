#include "support/svn_fixtures.h"

#include <arpa/inet.h>
#include <expat.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A file descriptor closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  UniqueFd read, write;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
    read = UniqueFd(fds[0]);
    write = UniqueFd(fds[1]);
  }
};

std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* env = getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // Servers live in sbin, which is not always in PATH.
  for (const char* d : {"/usr/sbin", "/sbin"}) {
    std::string candidate = std::string(d) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error("program not found in PATH: " + name);
}

std::vector<std::string> BuildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& additions) {
  std::vector<std::string> result;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : additions) replaced = replaced || key == name;
    if (!replaced) result.push_back(entry);
  }
  for (const auto& [key, value] : additions) result.push_back(key + "=" + value);
  return result;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

[[noreturn]] void ChildFail(int error_fd, int error) {
  ssize_t ignored = write(error_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Forks and execs the command in a process group of its own with the given standard descriptors.
// Everything is prepared before fork: the child only calls async-signal-safe functions.
pid_t Spawn(const Command& command, int in_fd, int out_fd, int err_fd) {
  if (command.argv.empty()) throw std::runtime_error("empty command");
  std::string program = FindProgram(command.argv[0]);
  std::vector<std::string> args = command.argv;
  std::vector<std::string> env = BuildEnvironment(command.env);
  std::vector<char*> argv = CStrings(args);
  std::vector<char*> envp = CStrings(env);
  const char* cwd = command.cwd.empty() ? nullptr : command.cwd.c_str();
  Pipe error_pipe;
  pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
  if (pid == 0) {
    int efd = error_pipe.write.get();
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);
    if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) ChildFail(efd, errno);
    // Descriptors the test holds must not live on in servers.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != efd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (cwd && chdir(cwd) != 0) ChildFail(efd, errno);
    execve(program.c_str(), argv.data(), envp.data());
    ChildFail(efd, errno);
  }
  setpgid(pid, pid);  // also here, so the group exists before anyone signals it
  error_pipe.write.Reset();
  int error = 0;
  ssize_t n;
  do {
    n = read(error_pipe.read.get(), &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof error)) {
    int status;
    waitpid(pid, &status, 0);
    throw std::runtime_error("cannot run " + DescribeCommand(command.argv) +
                             (cwd ? std::string(" in ") + cwd : std::string()) + ": " +
                             strerror(error));
  }
  return pid;
}

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Whether a process of the group is still alive (zombies hold nothing and do not count).
bool GroupHasLiveMembers(pid_t group) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is read; the read then fails (ESRCH), which a stream would throw.
    UniqueFd stat(open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC));
    if (stat.get() < 0) continue;
    char buffer[4096];
    ssize_t n = read(stat.get(), buffer, sizeof buffer);
    if (n <= 0) continue;
    std::string text(buffer, static_cast<size_t>(n));
    auto paren = text.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream fields(text.substr(paren + 1));
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (fields >> state >> ppid >> pgrp && pgrp == group && state != 'Z' && state != 'X')
      return true;
  }
  return false;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

void WriteTree(const std::string& base, const FileTree& files) {
  for (const auto& [rel, content] : files) {
    fs::path target = fs::path(base) / rel;
    if (!rel.empty() && rel.back() == '/') {
      fs::create_directories(target);
    } else {
      fs::create_directories(target.parent_path());
      WriteFile(target.string(), content);
    }
  }
}

std::string ParentOf(const std::string& rel) {
  auto slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

std::string BaseName(const std::string& rel) {
  auto slash = rel.rfind('/');
  return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

std::string Join(const std::string& base, const std::string& rel) {
  return rel.empty() ? base : base + "/" + rel;
}

// Runs one statement with ?1 bound to parameter on the SQLite database at path; throws unless it
// changed exactly one row.
void ChangeDatabase(const std::string& path, const char* sql, const std::string& parameter) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, &sqlite3_close);
  if (opened != SQLITE_OK) throw std::runtime_error("cannot open " + path);
  sqlite3_stmt* raw_statement = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql, -1, &raw_statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db.get())) + ": " + sql);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw_statement, &sqlite3_finalize);
  sqlite3_bind_text(statement.get(), 1, parameter.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(statement.get()) != SQLITE_DONE || sqlite3_changes(db.get()) != 1)
    throw std::runtime_error(std::string("no change by ") + sql + " for '" + parameter + "' in " + path);
}

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

long ParseRevision(const std::string& text) {
  try {
    return std::stol(text);
  } catch (const std::exception&) {
    return -1;
  }
}

Command SvnCommand(const SvnConfigDir& config, const std::vector<std::string>& args,
                   const std::string& cwd) {
  Command command;
  command.argv.push_back("svn");
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  for (auto& arg : config.Args()) command.argv.push_back(arg);
  command.cwd = cwd;
  command.env = SvnConfigDir::Env();
  return command;
}

Command ToolCommand(std::vector<std::string> argv, const std::string& cwd = "") {
  Command command;
  command.argv = std::move(argv);
  command.cwd = cwd;
  command.env = SvnConfigDir::Env();
  return command;
}

// Starts a server on a port it is given and waits until it accepts; a server that dies at once
// (the port was taken meanwhile) is tried again on another port.
std::unique_ptr<BackgroundProcess> StartServer(
    const std::function<Command(int)>& make_command, const std::string& log_path, int& port) {
  std::string last_log, last_command;
  for (int attempt = 0; attempt < 5; ++attempt) {
    port = PickLoopbackPort();
    Command command = make_command(port);
    last_command = DescribeCommand(command.argv);
    auto process = std::make_unique<BackgroundProcess>(command, log_path);
    auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline && process->Running()) {
      if (WaitForPort(port, std::chrono::milliseconds(20)) && process->Running()) return process;
    }
    process->Stop();
    last_log = process->Log();
  }
  throw std::runtime_error("server did not start: " + last_command + "\n" + last_log);
}

// When the tests run as root, httpd's workers run as an ordinary user that must be able to read
// and write the repository.
struct DaemonUser {
  bool needed = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string user, group;
};

DaemonUser FindDaemonUser() {
  DaemonUser result;
  if (geteuid() != 0) return result;
  for (const char* name : {"www-data", "daemon", "nobody"}) {
    if (const passwd* pw = getpwnam(name)) {
      result.needed = true;
      result.uid = pw->pw_uid;
      result.gid = pw->pw_gid;
      result.user = name;
      const group* gr = getgrgid(pw->pw_gid);
      result.group = gr ? gr->gr_name : "#" + std::to_string(pw->pw_gid);
      return result;
    }
  }
  throw std::runtime_error("running as root, but no unprivileged user for httpd exists");
}

void HandTreeTo(const std::string& path, const DaemonUser& user) {
  if (lchown(path.c_str(), user.uid, user.gid) != 0)
    throw std::runtime_error("chown " + path + ": " + strerror(errno));
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    if (lchown(entry.path().c_str(), user.uid, user.gid) != 0)
      throw std::runtime_error("chown " + entry.path().string() + ": " + strerror(errno));
  }
}

std::string ApacheQuote(const std::string& text) {
  if (text.find_first_of("\"\\\n") != std::string::npos)
    throw std::runtime_error("path not usable in an httpd configuration: " + text);
  return "\"" + text + "\"";
}

}  // namespace

// ---- Running programs ----

std::string DescribeCommand(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& arg : argv) {
    if (!text.empty()) text += ' ';
    bool plain = !arg.empty() && arg.find_first_of(" \t\n'\"\\$`") == std::string::npos;
    if (plain) {
      text += arg;
    } else {
      text += '\'';
      for (char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
      text += '\'';
    }
  }
  return text;
}

CommandResult RunCommand(const Command& command) {
  Pipe out, err;
  // The input goes through a socket, not a pipe: send() with MSG_NOSIGNAL cannot raise SIGPIPE in
  // the test when the program exits without reading it all.
  UniqueFd in_child, in;
  if (command.stdin_text.empty()) {
    in_child = UniqueFd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  } else {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      throw std::runtime_error(std::string("socketpair: ") + strerror(errno));
    in_child = UniqueFd(fds[0]);
    in = UniqueFd(fds[1]);
    shutdown(in_child.get(), SHUT_WR);
  }
  pid_t pid = Spawn(command, in_child.get(), out.write.get(), err.write.get());
  out.write.Reset();
  err.write.Reset();
  in_child.Reset();
  if (in.get() >= 0) SetNonBlocking(in.get());

  CommandResult result;
  size_t written = 0;
  auto deadline = Clock::now() + command.timeout;
  while (out.read.get() >= 0 || err.read.get() >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{out.read.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0},
                     {in.get(), POLLOUT, 0}};
    int ready = poll(fds, 3, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    UniqueFd* readers[2] = {&out.read, &err.read};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[8192];
      ssize_t n = read(readers[i]->get(), buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        readers[i]->Reset();
      }
    }
    if (in.get() >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = send(in.get(), command.stdin_text.data() + written,
                       command.stdin_text.size() - written, MSG_NOSIGNAL);
      if (n > 0) written += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == command.stdin_text.size())
        in.Reset();
    }
  }
  in.Reset();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = DecodeStatus(status);
  return result;
}

std::string RunChecked(const Command& command) {
  CommandResult result = RunCommand(command);
  if (result.exit_code == 0 && !result.timed_out) return result.out;
  std::string what = result.timed_out ? "timed out" : "failed with exit code " +
                                                        std::to_string(result.exit_code);
  throw std::runtime_error(DescribeCommand(command.argv) +
                           (command.cwd.empty() ? "" : " (in " + command.cwd + ")") + " " + what +
                           "\nstdout:\n" + result.out + "\nstderr:\n" + result.err);
}

BackgroundProcess::BackgroundProcess(const Command& command, const std::string& log_path)
    : log_path_(log_path), description_(DescribeCommand(command.argv)) {
  UniqueFd log(open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (log.get() < 0) throw std::runtime_error("cannot open " + log_path + ": " + strerror(errno));
  UniqueFd null_in(open("/dev/null", O_RDONLY | O_CLOEXEC));
  pid_ = Spawn(command, null_in.get(), log.get(), log.get());
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

bool BackgroundProcess::Running() {
  if (pid_ < 0) return false;
  siginfo_t info{};
  // WNOWAIT keeps the leader a zombie, so its group id cannot be reused before Stop sweeps it.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == pid_) {
    return false;
  }
  return true;
}

void BackgroundProcess::Stop(std::chrono::milliseconds grace) {
  if (pid_ < 0) return;
  kill(-pid_, SIGTERM);
  auto deadline = Clock::now() + grace;
  while (Running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Whatever is left of the group (a server's workers) goes too, and is gone before we return: a
  // dying worker may still hold the listening socket. The leader, not reaped yet, keeps the group
  // id from being reused meanwhile.
  kill(-pid_, SIGKILL);
  auto sweep_deadline = Clock::now() + std::chrono::seconds(5);
  while (GroupHasLiveMembers(pid_) && Clock::now() < sweep_deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exit_code_ = DecodeStatus(status);
  pid_ = -1;
}

std::string BackgroundProcess::Log() const { return ReadFile(log_path_); }

std::string UriEncodePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (unsigned char c : path) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                (c != 0 && strchr("!$&'()*+,-./:;=@_~", c) != nullptr);
    if (keep) {
      result += static_cast<char>(c);
    } else {
      result += '%';
      result += kHex[c >> 4];
      result += kHex[c & 15];
    }
  }
  return result;
}

int PickLoopbackPort() {
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) throw std::runtime_error(std::string("socket: ") + strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error(std::string("cannot pick a loopback port: ") + strerror(errno));
  }
  return ntohs(address.sin_port);
}

bool WaitForPort(int port, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  do {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd.get() >= 0 &&
        connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (Clock::now() < deadline);
  return false;
}

// ---- Configuration ----

SvnConfigDir::SvnConfigDir() : dir_("svn-config") {
  files_["config"]["auth"]["password-stores"] = "";
  files_["servers"]["global"];
  Write("config");
  Write("servers");
}

void SvnConfigDir::SetConfig(const std::string& section, const std::string& option,
                             const std::string& value) {
  files_["config"][section][option] = value;
  Write("config");
}

void SvnConfigDir::SetServers(const std::string& section, const std::string& option,
                              const std::string& value) {
  files_["servers"][section][option] = value;
  Write("servers");
}

void SvnConfigDir::SetCredentials(const std::string& user, const std::string& password) {
  user_ = user;
  password_ = password;
}

std::vector<std::string> SvnConfigDir::Args() const {
  std::vector<std::string> args = {"--config-dir", dir_.path(), "--non-interactive"};
  if (!user_.empty())
    args.insert(args.end(), {"--username", user_, "--password", password_, "--no-auth-cache"});
  return args;
}

std::vector<std::pair<std::string, std::string>> SvnConfigDir::Env() {
  return {{"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}, {"LANGUAGE", ""}};
}

void SvnConfigDir::Write(const std::string& file) {
  std::string text;
  for (const auto& [section, options] : files_[file]) {
    text += "[" + section + "]\n";
    for (const auto& [option, value] : options) text += option + " = " + value + "\n";
  }
  WriteFile(dir_.path() + "/" + file, text);
}

std::string RunSvn(const SvnConfigDir& config, const std::vector<std::string>& args,
                   const std::string& cwd) {
  return RunChecked(SvnCommand(config, args, cwd));
}

// ---- Repository ----

SvnRepository::SvnRepository(const SvnConfigDir& config, const std::string& name)
    : config_(config), dir_("svn-repo"), name_(name), path_(dir_.path() + "/" + name) {
  RunChecked(ToolCommand({"svnadmin", "create", "--fs-type", "fsfs", path_}));
}

std::string SvnRepository::url() const { return "file://" + UriEncodePath(path_); }

std::string SvnRepository::Url(const std::string& rel) const {
  return rel.empty() ? url() : url() + "/" + UriEncodePath(rel);
}

long SvnRepository::Import(const FileTree& files, const std::string& message,
                           const std::string& into) {
  TempDir tree("svn-import");
  WriteTree(tree.path(), files);
  RunSvn(config_, {"import", "--no-ignore", "--no-auto-props", "-m", message, tree.path(), Url(into)});
  return Head();
}

long SvnRepository::Mkdir(const std::vector<std::string>& rels, const std::string& message) {
  std::vector<std::string> args = {"mkdir", "--parents", "-m", message};
  for (const auto& rel : rels) args.push_back(Url(rel));
  RunSvn(config_, args);
  return Head();
}

long SvnRepository::Copy(const std::string& from_rel, const std::string& to_rel,
                         const std::string& message, long revision) {
  std::string source = Url(from_rel);
  if (revision >= 0) source += "@" + std::to_string(revision);
  RunSvn(config_, {"copy", "--parents", "-m", message, source, Url(to_rel)});
  return Head();
}

long SvnRepository::Put(const std::string& rel, const std::string& content,
                        const std::string& message) {
  TempDir scratch("svn-put");
  std::string file = scratch.path() + "/content";
  WriteFile(file, content);
  Command command = ToolCommand({"svnmucc", "-m", message, "put", file, Url(rel)});
  for (auto& arg : config_.Args()) command.argv.push_back(arg);
  RunChecked(command);
  return Head();
}

long SvnRepository::PropSet(const std::string& rel, const std::string& name,
                            const std::string& value, const std::string& message) {
  Command command = ToolCommand({"svnmucc", "-m", message, "propset", name, value, Url(rel)});
  for (auto& arg : config_.Args()) command.argv.push_back(arg);
  RunChecked(command);
  return Head();
}

void SvnRepository::RevPropSet(long revision, const std::string& name, const std::string& value) {
  TempDir scratch("svn-revprop");
  std::string file = scratch.path() + "/value";
  WriteFile(file, value);
  RunChecked(ToolCommand(
      {"svnadmin", "setrevprop", path_, "-r", std::to_string(revision), name, file}));
}

void SvnRepository::AllowRevPropChanges(bool allow) {
  std::string hook = path_ + "/hooks/pre-revprop-change";
  if (!allow) {
    fs::remove(hook);
    return;
  }
  WriteFile(hook, "#!/bin/sh\nexit 0\n");
  fs::permissions(hook, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

long SvnRepository::Head() const {
  return ParseRevision(RunChecked(ToolCommand({"svnlook", "youngest", path_})));
}

std::string SvnRepository::LockOwner(const std::string& rel) const {
  std::istringstream lines(RunChecked(ToolCommand({"svnlook", "lock", path_, rel})));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Owner: ", 0) == 0) return Trim(line.substr(7));
  }
  return "";
}

// ---- Status XML ----

namespace {

// Baton of the expat callbacks: the entry being read and where its text goes.
struct StatusParser {
  std::vector<StatusEntry> entries;
  std::string changelist;
  bool in_entry = false, in_wc_status = false, in_repos_status = false, in_lock = false;
  std::string text;

  static const char* Attr(const char** attrs, const char* name) {
    for (int i = 0; attrs[i]; i += 2)
      if (strcmp(attrs[i], name) == 0) return attrs[i + 1];
    return nullptr;
  }
  static bool Flag(const char** attrs, const char* name) {
    const char* value = Attr(attrs, name);
    return value && strcmp(value, "true") == 0;
  }

  void Start(const char* name, const char** attrs) {
    text.clear();
    std::string element = name;
    if (element == "changelist") {
      const char* n = Attr(attrs, "name");
      changelist = n ? n : "";
    } else if (element == "entry") {
      in_entry = true;
      entries.emplace_back();
      const char* path = Attr(attrs, "path");
      entries.back().path = path ? path : "";
      entries.back().changelist = changelist;
    } else if (!in_entry) {
      return;
    } else if (element == "wc-status") {
      in_wc_status = true;
      StatusEntry& e = entries.back();
      const char* v;
      if ((v = Attr(attrs, "item"))) e.item = v;
      if ((v = Attr(attrs, "props"))) e.props = v;
      if ((v = Attr(attrs, "revision"))) e.revision = ParseRevision(v);
      e.wc_locked = Flag(attrs, "wc-locked");
      e.copied = Flag(attrs, "copied");
      e.switched = Flag(attrs, "switched");
      e.tree_conflicted = Flag(attrs, "tree-conflicted");
      e.file_external = Flag(attrs, "file-external");
    } else if (element == "repos-status") {
      in_repos_status = true;
      StatusEntry& e = entries.back();
      const char* v;
      if ((v = Attr(attrs, "item"))) e.repos_item = v;
      if ((v = Attr(attrs, "props"))) e.repos_props = v;
    } else if (element == "commit" && in_wc_status) {
      const char* v = Attr(attrs, "revision");
      if (v) entries.back().committed_revision = ParseRevision(v);
    } else if (element == "lock") {
      in_lock = true;
    }
  }

  void End(const char* name) {
    std::string element = name;
    if (element == "changelist") {
      changelist.clear();
    } else if (element == "entry") {
      in_entry = false;
    } else if (element == "wc-status") {
      in_wc_status = false;
    } else if (element == "repos-status") {
      in_repos_status = false;
    } else if (element == "lock") {
      in_lock = false;
    } else if (in_entry) {
      StatusEntry& e = entries.back();
      if (in_lock && in_wc_status) {
        if (element == "token") e.lock_token = text;
        if (element == "owner") e.lock_owner = text;
        if (element == "comment") e.lock_comment = text;
      } else if (in_lock && in_repos_status) {
        if (element == "token") e.repos_lock_token = text;
        if (element == "owner") e.repos_lock_owner = text;
      } else if (in_wc_status) {
        if (element == "author") e.author = text;
        if (element == "date") e.date = text;
      }
    }
    text.clear();
  }

  static void OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    static_cast<StatusParser*>(data)->Start(name, attrs);
  }
  static void OnEnd(void* data, const XML_Char* name) {
    static_cast<StatusParser*>(data)->End(name);
  }
  static void OnText(void* data, const XML_Char* s, int len) {
    static_cast<StatusParser*>(data)->text.append(s, static_cast<size_t>(len));
  }
};

struct ExpatParserDeleter {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// Feeds the whole document to expat with the handlers' state as user data; throws on bad XML.
template <class Parser>
void RunExpat(const std::string& xml, Parser* state, const char* what) {
  std::unique_ptr<XML_ParserStruct, ExpatParserDeleter> parser(XML_ParserCreate("UTF-8"));
  if (!parser) throw std::runtime_error("cannot create an XML parser");
  XML_SetUserData(parser.get(), state);
  XML_SetElementHandler(parser.get(), &Parser::OnStart, &Parser::OnEnd);
  XML_SetCharacterDataHandler(parser.get(), &Parser::OnText);
  if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), 1) != XML_STATUS_OK) {
    throw std::runtime_error(std::string("bad ") + what + " XML (" + XML_ErrorString(XML_GetErrorCode(parser.get())) +
                             " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + "):\n" + xml);
  }
}

// Builds the element tree; the open elements are the path from the root to the current one.
struct TreeParser {
  XmlElement root;
  std::vector<XmlElement*> open;

  static void OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* self = static_cast<TreeParser*>(data);
    XmlElement* element = &self->root;
    if (!self->open.empty()) {
      self->open.back()->children.emplace_back();
      element = &self->open.back()->children.back();
    }
    element->name = name;
    for (int i = 0; attrs[i]; i += 2) element->attributes[attrs[i]] = attrs[i + 1];
    self->open.push_back(element);
  }
  static void OnEnd(void* data, const XML_Char*) { static_cast<TreeParser*>(data)->open.pop_back(); }
  static void OnText(void* data, const XML_Char* s, int len) {
    auto* self = static_cast<TreeParser*>(data);
    if (!self->open.empty()) self->open.back()->text.append(s, static_cast<size_t>(len));
  }
};

void CollectAll(const XmlElement& element, const std::string& name, std::vector<const XmlElement*>* out) {
  for (const XmlElement& child : element.children) {
    if (child.name == name) out->push_back(&child);
    CollectAll(child, name, out);
  }
}

}  // namespace

std::vector<StatusEntry> ParseStatusXml(const std::string& xml) {
  StatusParser state;
  RunExpat(xml, &state, "status");
  return std::move(state.entries);
}

// ---- XML ----

const XmlElement* XmlElement::Child(const std::string& child) const {
  for (const XmlElement& element : children)
    if (element.name == child) return &element;
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::Children(const std::string& child) const {
  std::vector<const XmlElement*> found;
  for (const XmlElement& element : children)
    if (element.name == child) found.push_back(&element);
  return found;
}

std::vector<const XmlElement*> XmlElement::All(const std::string& descendant) const {
  std::vector<const XmlElement*> found;
  CollectAll(*this, descendant, &found);
  return found;
}

std::string XmlElement::Attr(const std::string& attribute) const {
  auto it = attributes.find(attribute);
  return it == attributes.end() ? std::string() : it->second;
}

std::string XmlElement::ChildText(const std::string& child) const {
  const XmlElement* element = Child(child);
  return element ? element->text : std::string();
}

XmlElement ParseXml(const std::string& xml) {
  TreeParser state;
  RunExpat(xml, &state, "command-line");
  return std::move(state.root);
}

// ---- Working copy ----

SvnWorkingCopy::SvnWorkingCopy(const SvnConfigDir& config, const std::string& url, long revision,
                               const std::string& dir_name)
    : config_(config), dir_("svn-wc"), url_(url), path_(dir_.path() + "/" + dir_name) {
  std::vector<std::string> args = {"checkout"};
  if (revision >= 0) args.insert(args.end(), {"-r", std::to_string(revision)});
  args.insert(args.end(), {url, path_});
  RunSvn(config_, args);
}

std::string SvnWorkingCopy::Path(const std::string& rel) const { return Join(path_, rel); }

std::string SvnWorkingCopy::Svn(const std::vector<std::string>& args) const {
  return RunSvn(config_, args, path_);
}

void SvnWorkingCopy::Write(const std::string& rel, const std::string& content) const {
  fs::create_directories(fs::path(Path(rel)).parent_path());
  WriteFile(Path(rel), content);
}

void SvnWorkingCopy::Append(const std::string& rel, const std::string& content) const {
  std::ofstream out(Path(rel), std::ios::binary | std::ios::app);
  out << content;
  if (!out.flush()) throw std::runtime_error("cannot append to " + Path(rel));
}

std::string SvnWorkingCopy::Read(const std::string& rel) const { return ReadFile(Path(rel)); }

void SvnWorkingCopy::Remove(const std::string& rel) const {
  std::error_code ec;
  fs::remove_all(Path(rel), ec);
  if (ec) throw std::runtime_error("cannot remove " + Path(rel) + ": " + ec.message());
}

void SvnWorkingCopy::MakeDir(const std::string& rel) const { fs::create_directories(Path(rel)); }

void SvnWorkingCopy::Add(const std::string& rel) const { Svn({"add", "--parents", Path(rel)}); }
void SvnWorkingCopy::Delete(const std::string& rel) const {
  Svn({"delete", "--force", Path(rel)});
}
void SvnWorkingCopy::Copy(const std::string& from, const std::string& to) const {
  Svn({"copy", "--parents", Path(from), Path(to)});
}
void SvnWorkingCopy::Move(const std::string& from, const std::string& to) const {
  Svn({"move", "--parents", Path(from), Path(to)});
}
void SvnWorkingCopy::PropSet(const std::string& rel, const std::string& name,
                             const std::string& value) const {
  Svn({"propset", name, value, Path(rel)});
}
void SvnWorkingCopy::PropDel(const std::string& rel, const std::string& name) const {
  Svn({"propdel", name, Path(rel)});
}
void SvnWorkingCopy::Lock(const std::string& rel, const std::string& comment) const {
  Svn({"lock", "-m", comment, Path(rel)});
}
void SvnWorkingCopy::Unlock(const std::string& rel) const { Svn({"unlock", Path(rel)}); }
void SvnWorkingCopy::Update(long revision, const std::string& rel) const {
  std::vector<std::string> args = {"update", "--accept", "postpone"};
  if (revision >= 0) args.insert(args.end(), {"-r", std::to_string(revision)});
  args.push_back(Path(rel));
  Svn(args);
}
void SvnWorkingCopy::Switch(const std::string& rel, const std::string& url) const {
  Svn({"switch", "--ignore-ancestry", "--accept", "postpone", url, Path(rel)});
}
long SvnWorkingCopy::Commit(const std::string& message, const std::string& rel) const {
  std::string out = Svn({"commit", "-m", message, Path(rel)});
  const std::string marker = "Committed revision ";
  auto at = out.rfind(marker);
  return at == std::string::npos ? -1 : ParseRevision(out.substr(at + marker.size()));
}
void SvnWorkingCopy::Resolve(const std::string& rel, const std::string& accept) const {
  Svn({"resolve", "--accept", accept, Path(rel)});
}
void SvnWorkingCopy::Revert(const std::string& rel) const { Svn({"revert", "-R", Path(rel)}); }

void SvnWorkingCopy::MakeModified(const std::string& rel) const { Append(rel, "modified\n"); }

void SvnWorkingCopy::MakeAdded(const std::string& rel) const {
  if (!fs::exists(Path(rel))) Write(rel, "added\n");
  Add(rel);
}

void SvnWorkingCopy::MakeDeleted(const std::string& rel) const { Delete(rel); }

void SvnWorkingCopy::MakeReplaced(const std::string& rel) const {
  Delete(rel);
  Write(rel, "replacement\n");
  Add(rel);
}

void SvnWorkingCopy::MakeMissing(const std::string& rel) const { Remove(rel); }

void SvnWorkingCopy::MakeUnversioned(const std::string& rel) const { Write(rel, "unversioned\n"); }

void SvnWorkingCopy::MakeIgnored(const std::string& rel) const {
  std::string parent = Path(ParentOf(rel));
  // propget fails when the property is not set yet; that just means an empty list.
  CommandResult current =
      RunCommand(SvnCommand(config_, {"propget", "svn:ignore", parent}, path_));
  std::string patterns = current.exit_code == 0 ? Trim(current.out) : "";
  if (!patterns.empty()) patterns += "\n";
  Svn({"propset", "svn:ignore", patterns + BaseName(rel), parent});
  Write(rel, "ignored\n");
}

void SvnWorkingCopy::MakeConflicted(const std::string& rel) const {
  // The other side: a sparse checkout of the file's directory, just enough to commit a change.
  std::string file_url = Trim(Svn({"info", "--show-item", "url", Path(rel)}));
  std::string name = BaseName(rel);
  TempDir other("svn-wc-other");
  std::string other_wc = other.path() + "/wc";
  RunSvn(config_, {"checkout", "--depth", "empty", ParentOf(file_url), other_wc});
  RunSvn(config_, {"update", other_wc + "/" + name});

  auto replace_first_line = [](const std::string& content, const std::string& line) {
    auto end = content.find('\n');
    return line + "\n" + (end == std::string::npos ? std::string() : content.substr(end + 1));
  };
  std::string theirs = other_wc + "/" + name;
  WriteFile(theirs, replace_first_line(ReadFile(theirs), "their change"));
  RunSvn(config_, {"commit", "-m", "conflicting change", theirs});

  Write(rel, replace_first_line(Read(rel), "my change"));
  Update(-1, rel);
}

void SvnWorkingCopy::MakeObstructed(const std::string& rel) const {
  Remove(rel);
  Write(rel, "obstruction\n");
}

void SvnWorkingCopy::MakeExternal(const std::string& dir_rel, const std::string& name,
                                  const std::string& url) const {
  std::string dir = Path(dir_rel);
  CommandResult current =
      RunCommand(SvnCommand(config_, {"propget", "svn:externals", dir}, path_));
  std::string definitions = current.exit_code == 0 ? Trim(current.out) : "";
  if (!definitions.empty()) definitions += "\n";
  std::string quoted = name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
  Svn({"propset", "svn:externals", definitions + url + " " + quoted, dir});
  Update(-1, dir_rel);
}

void SvnWorkingCopy::MakeLocked(const std::string& rel) const { Lock(rel, "locked by fixture"); }

void SvnWorkingCopy::MakeSwitched(const std::string& rel, const std::string& url) const {
  Switch(rel, url);
}

void SvnWorkingCopy::MakeCopied(const std::string& from, const std::string& to, long revision) const {
  if (revision < 0) return Copy(from, to);
  Svn({"copy", "--parents", "-r", std::to_string(revision), Path(from), Path(to)});
}

void SvnWorkingCopy::MakeDeletedKeepingLocal(const std::string& rel) const {
  Svn({"delete", "--keep-local", Path(rel)});
}

void SvnWorkingCopy::MakePropConflicted(const std::string& rel, const std::string& name) const {
  TempDir other("svn-wc-other");
  std::string other_wc = other.path() + "/wc";
  RunSvn(config_, {"checkout", url_, other_wc});
  RunSvn(config_, {"propset", name, "their value", other_wc + "/" + rel});
  RunSvn(config_, {"commit", "-m", "conflicting property", other_wc});
  PropSet(rel, name, "my value");
  Update(-1, rel);
}

void SvnWorkingCopy::MakeTreeConflicted(const std::string& rel) const {
  TempDir other("svn-wc-other");
  std::string other_wc = other.path() + "/wc";
  RunSvn(config_, {"checkout", url_, other_wc});
  RunSvn(config_, {"delete", other_wc + "/" + rel});
  RunSvn(config_, {"commit", "-m", "deleted elsewhere", other_wc});
  MakeModified(rel);
  Update(-1, ParentOf(rel));
}

void SvnWorkingCopy::MakeConflictWithoutMarkers(const std::string& rel) const {
  MakeConflicted(rel);
  const fs::path file = Path(rel);
  const std::string prefix = file.filename().string() + ".";
  for (const auto& item : fs::directory_iterator(file.parent_path())) {
    const std::string name = item.path().filename().string();
    if (name.rfind(prefix, 0) == 0) fs::remove(item.path());
  }
}

void SvnWorkingCopy::StealLock(const std::string& rel) const {
  Svn({"lock", "--force", "-m", "stolen by fixture", Path(rel)});
}

void SvnWorkingCopy::BreakLock(const std::string& rel) const { Svn({"unlock", "--force", Path(rel)}); }

void SvnWorkingCopy::SetDepth(const std::string& rel, const std::string& depth) const {
  Svn({"update", "--set-depth", depth, Path(rel)});
}

void SvnWorkingCopy::MakeChangelist(const std::string& rel, const std::string& changelist) const {
  Svn({"changelist", changelist, Path(rel)});
}

void SvnWorkingCopy::MakeSymlink(const std::string& rel, const std::string& target) const {
  fs::create_directories(fs::path(Path(rel)).parent_path());
  fs::create_symlink(target, Path(rel));
}

void SvnWorkingCopy::MakeIncomplete(const std::string& rel) const {
  ChangeDatabase(Join(path_, ".svn/wc.db"),
                 "UPDATE NODES SET presence = 'incomplete' WHERE local_relpath = ?1 AND op_depth = 0", rel);
}

void SvnWorkingCopy::MakeWcLocked(const std::string& rel) const {
  ChangeDatabase(Join(path_, ".svn/wc.db"),
                 "INSERT INTO WC_LOCK (wc_id, local_dir_relpath, locked_levels) VALUES (1, ?1, 0)", rel);
}

std::vector<StatusEntry> SvnWorkingCopy::StatusXml(const StatusOptions& options) const {
  std::vector<std::string> args = {"status", "--xml"};
  if (options.verbose) args.push_back("-v");
  if (options.show_updates) args.push_back("-u");
  if (options.no_ignore) args.push_back("--no-ignore");
  args.push_back(Path(options.target_rel));
  return ParseStatusXml(Svn(args));
}

const StatusEntry& SvnWorkingCopy::Find(const std::vector<StatusEntry>& entries,
                                        const std::string& path) {
  for (const auto& entry : entries)
    if (entry.path == path) return entry;
  std::string known;
  for (const auto& entry : entries) known += "\n  " + entry.path;
  throw std::runtime_error("no status entry for " + path + "; entries:" + known);
}

// ---- svnserve ----

SvnServe::SvnServe(const SvnRepository& repository, const std::vector<SvnUser>& users,
                   const std::string& anon_access, const std::string& realm, const std::string& authz)
    : dir_("svnserve"), repository_name_(repository.name()), realm_(realm) {
  std::string passwd = "[users]\n";
  for (const auto& user : users) passwd += user.name + " = " + user.password + "\n";
  WriteFile(dir_.path() + "/passwd", passwd);
  std::string conf = dir_.path() + "/svnserve.conf";
  std::string general = "[general]\nanon-access = " + anon_access +
                        "\nauth-access = write\npassword-db = passwd\nrealm = " + realm + "\n";
  if (!authz.empty()) {
    WriteFile(dir_.path() + "/authz", authz);
    general += "authz-db = authz\n";
  }
  WriteFile(conf, general);
  std::string root = repository.parent();
  process_ = StartServer(
      [&](int port) {
        return ToolCommand({"svnserve", "-d", "--foreground", "--listen-host", "127.0.0.1",
                            "--listen-port", std::to_string(port), "-r", root, "--config-file",
                            conf});
      },
      dir_.path() + "/svnserve.log", port_);
}

SvnServe::~SvnServe() { process_.reset(); }

std::string SvnServe::url() const {
  return "svn://127.0.0.1:" + std::to_string(port_) + "/" + UriEncodePath(repository_name_);
}

std::string SvnServe::Url(const std::string& rel) const {
  return rel.empty() ? url() : url() + "/" + UriEncodePath(rel);
}

// ---- httpd ----

HttpdDav::HttpdDav(const SvnRepository& repository, const std::vector<SvnUser>& users,
                   const std::string& realm, const std::string& client_cert_passphrase)
    : dir_("httpd"), repository_name_(repository.name()), realm_(realm) {
  const std::string& base = dir_.path();
  fs::create_directories(base + "/logs");
  fs::create_directories(base + "/run");
  cert_path_ = base + "/cert.pem";
  std::string key_path = base + "/key.pem";
  RunChecked(ToolCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                          "ec_paramgen_curve:prime256v1", "-nodes", "-days", "7", "-subj",
                          "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                          key_path, "-out", cert_path_}));
  if (!client_cert_passphrase.empty()) {
    client_ca_path_ = base + "/client-ca.pem";
    client_cert_path_ = base + "/client.p12";
    const std::string ca_key = base + "/client-ca.key", key = base + "/client.key";
    const std::string request = base + "/client.csr", cert = base + "/client.pem";
    const std::string pass_file = base + "/client.pass";
    RunChecked(ToolCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                            "ec_paramgen_curve:prime256v1", "-nodes", "-days", "7", "-subj",
                            "/CN=fixture client authority", "-keyout", ca_key, "-out",
                            client_ca_path_}));
    RunChecked(ToolCommand({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt",
                            "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=fixture client",
                            "-keyout", key, "-out", request}));
    RunChecked(ToolCommand({"openssl", "x509", "-req", "-in", request, "-CA", client_ca_path_,
                            "-CAkey", ca_key, "-CAcreateserial", "-days", "7", "-out", cert}));
    // Through a file, so that the passphrase shows in no process list.
    WriteFile(pass_file, client_cert_passphrase + "\n");
    RunChecked(ToolCommand({"openssl", "pkcs12", "-export", "-in", cert, "-inkey", key, "-out",
                            client_cert_path_, "-passout", "file:" + pass_file}));
  }
  std::string htpasswd = base + "/htpasswd";
  WriteFile(htpasswd, "");
  for (const auto& user : users)
    RunChecked(ToolCommand({"htpasswd", "-b", "-m", htpasswd, user.name, user.password}));

  DaemonUser daemon = FindDaemonUser();
  if (daemon.needed) {
    // The workers read the password file per request and write the repository.
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(htpasswd, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
    fs::permissions(repository.parent(), fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
    HandTreeTo(repository.path(), daemon);
  }

  std::string conf_path = base + "/httpd.conf";
  const std::string modules = "/usr/lib/apache2/modules/";
  auto make_command = [&](int port) {
    std::string conf;
    conf += "ServerRoot " + ApacheQuote(base) + "\n";
    conf += "ServerName 127.0.0.1\n";
    conf += "Listen 127.0.0.1:" + std::to_string(port) + "\n";
    conf += "PidFile " + ApacheQuote(base + "/run/httpd.pid") + "\n";
    conf += "DefaultRuntimeDir " + ApacheQuote(base + "/run") + "\n";
    conf += "ErrorLog " + ApacheQuote(base + "/logs/error.log") + "\n";
    conf += "LogLevel warn\n";
    for (const char* module :
         {"mpm_prefork", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic",
          "dav", "dav_svn", "ssl", "socache_shmcb"}) {
      conf += std::string("LoadModule ") + module + "_module " + modules + "mod_" + module +
              ".so\n";
    }
    if (daemon.needed) conf += "User " + daemon.user + "\nGroup " + daemon.group + "\n";
    conf += "StartServers 1\nMinSpareServers 1\nMaxSpareServers 4\n";
    conf += "SSLEngine on\n";
    conf += "SSLCertificateFile " + ApacheQuote(cert_path_) + "\n";
    conf += "SSLCertificateKeyFile " + ApacheQuote(key_path) + "\n";
    conf += "SSLSessionCache " + ApacheQuote("shmcb:" + base + "/run/ssl_cache(512000)") + "\n";
    if (!client_ca_path_.empty()) {
      conf += "SSLCACertificateFile " + ApacheQuote(client_ca_path_) + "\n";
      conf += "SSLVerifyClient require\nSSLVerifyDepth 1\n";
    }
    conf += "<Location /svn>\n  DAV svn\n  SVNParentPath " + ApacheQuote(repository.parent()) +
            "\n  AuthType Basic\n  AuthName " + ApacheQuote(realm_) +
            "\n  AuthBasicProvider file\n  AuthUserFile " + ApacheQuote(htpasswd) +
            "\n  Require valid-user\n</Location>\n";
    WriteFile(conf_path, conf);
    return ToolCommand({"apache2", "-d", base, "-f", conf_path, "-DFOREGROUND"});
  };
  try {
    process_ = StartServer(make_command, base + "/logs/console.log", port_);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(e.what() + std::string("\nerror.log:\n") +
                             ReadFile(base + "/logs/error.log"));
  }
}

HttpdDav::~HttpdDav() { process_.reset(); }

std::string HttpdDav::url() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/svn/" + UriEncodePath(repository_name_);
}

std::string HttpdDav::Url(const std::string& rel) const {
  return rel.empty() ? url() : url() + "/" + UriEncodePath(rel);
}

}  // namespace testing_support
