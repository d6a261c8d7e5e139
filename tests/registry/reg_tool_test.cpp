// The reg tool, run as a child process on this test's hives: output, prompts, exit codes, export.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "registry_test_util.h"
#include "support/temp_dir.h"

using namespace registry_test;

namespace {

struct Result {
  int exit_code = -1;
  std::string out, err;
};

std::string Drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  close(fd);
  return s;
}

// Runs reg with args; input goes to its standard input (none: end of input at once).
Result Reg(std::vector<std::string> args, const std::string& input = "") {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv{const_cast<char*>(REG_TOOL_PATH)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(REG_TOOL_PATH, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  Result r;
  r.out = Drain(out[0]);  // small outputs: the pipes never fill up both at once
  r.err = Drain(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

const char kDone[] = "The operation completed successfully.\n";
const char kNotFound[] = "ERROR: The system was unable to find the specified registry key or value.\n";

TEST(RegTool, AddThenQueryPrintsTheValue) {
  Result add = Reg({"add", "HKCU\\Software\\Test", "/v", "Name", "/t", "REG_SZ", "/d", "1"});
  EXPECT_EQ(add.exit_code, 0);
  EXPECT_EQ(add.out, kDone);
  Result q = Reg({"query", "HKCU\\Software\\Test", "/v", "Name"});
  EXPECT_EQ(q.exit_code, 0);
  EXPECT_EQ(q.out, "\nHKEY_CURRENT_USER\\Software\\Test\n    Name    REG_SZ    1\n\n");
  // What the tool wrote is in this process's hive too.
  char16_t buf[8];
  DWORD cb = sizeof buf;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Test", u"name", RRF_RT_REG_SZ, nullptr, buf, &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(buf), u"1");
}

TEST(RegTool, DataTypesShowAsRegExeShowsThem) {
  struct Row {
    const char* type;
    const char* data;
    const char* shown;
  } rows[] = {
      {"REG_SZ", "hello world", "REG_SZ    hello world"},
      {"REG_EXPAND_SZ", "%PATH%\\x", "REG_EXPAND_SZ    %PATH%\\x"},
      {"REG_DWORD", "10", "REG_DWORD    0xa"},
      {"reg_dword", "0x1F", "REG_DWORD    0x1f"},
      {"REG_QWORD", "4294967296", "REG_QWORD    0x100000000"},
      {"REG_BINARY", "01ab00", "REG_BINARY    01AB00"},
      {"REG_MULTI_SZ", "one\\0two", "REG_MULTI_SZ    one\\0two"},
      {"REG_NONE", "", "REG_NONE    "},
  };
  int i = 0;
  for (const Row& r : rows) {
    std::string name = "v" + std::to_string(i++);
    Result add = Reg({"add", "HKLM\\Software\\Types", "/v", name, "/t", r.type, "/d", r.data, "/f"});
    ASSERT_EQ(add.exit_code, 0) << r.type << add.err;
    Result q = Reg({"query", "HKEY_LOCAL_MACHINE\\Software\\Types", "/v", name});
    EXPECT_EQ(q.out, "\nHKEY_LOCAL_MACHINE\\Software\\Types\n    " + name + "    " + r.shown + "\n\n");
  }
  Result bad = Reg({"add", "HKLM\\Software\\Types", "/v", "bad", "/t", "REG_DWORD", "/d", "twelve"});
  EXPECT_EQ(bad.exit_code, 1);
  Result unknown = Reg({"add", "HKLM\\Software\\Types", "/v", "bad", "/t", "REG_FANCY"});
  EXPECT_EQ(unknown.exit_code, 1);
  DWORD size = 0;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Types", u"bad", RRF_RT_ANY, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
}

TEST(RegTool, QueryListsValuesThenSubkeysAndRecurses) {
  Key k(CreateKey(HKEY_CURRENT_USER, u"Software\\Q"));
  Key sub(CreateKey(k.get(), u"Sub"));
  ASSERT_EQ(SetString(k.get(), u"", u"def"), ERROR_SUCCESS);
  DWORD v = 5;
  ASSERT_EQ(RegSetValueExW(sub.get(), u"n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  Result q = Reg({"query", "hkcu\\Software\\Q"});
  EXPECT_EQ(q.exit_code, 0);
  EXPECT_EQ(q.out,
            "\nHKEY_CURRENT_USER\\Software\\Q\n    (Default)    REG_SZ    def\n\n"
            "HKEY_CURRENT_USER\\Software\\Q\\Sub\n");
  Result s = Reg({"query", "HKCU\\Software\\Q", "/s"});
  EXPECT_EQ(s.out,
            "\nHKEY_CURRENT_USER\\Software\\Q\n    (Default)    REG_SZ    def\n"
            "\nHKEY_CURRENT_USER\\Software\\Q\\Sub\n    n    REG_DWORD    0x5\n");
  Result ve = Reg({"query", "HKCU\\Software\\Q\\Sub", "/ve"});
  EXPECT_EQ(ve.out, "\nHKEY_CURRENT_USER\\Software\\Q\\Sub\n    (Default)    REG_SZ    (value not set)\n\n");
}

TEST(RegTool, MissingKeysAndValuesFailWithExitCodeOne) {
  Key k(CreateKey(HKEY_CURRENT_USER, u"Software\\Present"));
  struct Row {
    std::vector<std::string> args;
  } rows[] = {
      {{"query", "HKCU\\Software\\Absent"}},
      {{"query", "HKCU\\Software\\Present", "/v", "absent"}},
      {{"delete", "HKCU\\Software\\Absent", "/f"}},
      {{"delete", "HKCU\\Software\\Present", "/v", "absent", "/f"}},
      {{"export", "HKCU\\Software\\Absent", "/dev/null", "/y"}},
  };
  for (const Row& r : rows) {
    Result res = Reg(r.args);
    EXPECT_EQ(res.exit_code, 1) << r.args[0] << " " << r.args[1];
    EXPECT_EQ(res.err, kNotFound);
  }
  for (auto args : std::vector<std::vector<std::string>>{{"query"}, {"query", "HKXX\\Software"}, {"frob", "HKCU"},
                                                         {"query", "HKCU", "/v"}, {"query", "HKCU", "/v", "a", "/ve"}}) {
    EXPECT_EQ(Reg(args).exit_code, 1);
  }
}

TEST(RegTool, OverwriteAndDeleteAskFirst) {
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Ask", "/v", "Name", "/d", "old"}).exit_code, 0);
  Result no_input = Reg({"add", "HKCU\\Software\\Ask", "/v", "Name", "/d", "new"});
  EXPECT_EQ(no_input.exit_code, 1);
  EXPECT_NE(no_input.out.find("Value Name exists, overwrite(Yes/No)?"), std::string::npos);
  EXPECT_EQ(Reg({"query", "HKCU\\Software\\Ask", "/v", "Name"}).out,
            "\nHKEY_CURRENT_USER\\Software\\Ask\n    Name    REG_SZ    old\n\n");
  EXPECT_EQ(Reg({"add", "HKCU\\Software\\Ask", "/v", "Name", "/d", "new"}, "no\n").exit_code, 1);
  Result yes = Reg({"add", "HKCU\\Software\\Ask", "/v", "Name", "/d", "new"}, "yes\n");
  EXPECT_EQ(yes.exit_code, 0);
  EXPECT_NE(yes.out.find(kDone), std::string::npos);
  EXPECT_EQ(Reg({"add", "HKCU\\Software\\Ask", "/v", "Name", "/d", "forced", "/f"}).out, kDone);

  EXPECT_EQ(Reg({"delete", "HKCU\\Software\\Ask", "/v", "Name"}).exit_code, 1);
  EXPECT_EQ(Reg({"query", "HKCU\\Software\\Ask", "/v", "Name"}).exit_code, 0) << "kept without an answer";
  EXPECT_EQ(Reg({"delete", "HKCU\\Software\\Ask", "/v", "Name"}, "y\n").exit_code, 0);
  EXPECT_EQ(Reg({"query", "HKCU\\Software\\Ask", "/v", "Name"}).exit_code, 1);

  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Ask\\Deep\\Er", "/v", "x", "/d", "1"}).exit_code, 0);
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Ask", "/v", "a", "/d", "1"}).exit_code, 0);
  ASSERT_EQ(Reg({"delete", "HKCU\\Software\\Ask", "/va", "/f"}).out, kDone);
  EXPECT_EQ(Reg({"query", "HKCU\\Software\\Ask"}).out,
            "\nHKEY_CURRENT_USER\\Software\\Ask\n\nHKEY_CURRENT_USER\\Software\\Ask\\Deep\n");
  EXPECT_EQ(Reg({"delete", "HKCU\\Software\\Ask"}).exit_code, 1);
  EXPECT_EQ(Reg({"delete", "HKCU\\Software\\Ask", "/f"}).out, kDone);
  EXPECT_EQ(Reg({"query", "HKCU\\Software\\Ask"}).exit_code, 1);
}

TEST(RegTool, ExportWritesUtf16WithBom) {
  Key k(CreateKey(HKEY_CURRENT_USER, u"Software\\Exp"));
  Key sub(CreateKey(k.get(), u"Sub"));
  ASSERT_EQ(SetString(k.get(), u"", u"d\"q\\"), ERROR_SUCCESS);
  DWORD v = 0x31;
  ASSERT_EQ(RegSetValueExW(k.get(), u"Dw", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  const BYTE bin[] = {1, 0xab};
  ASSERT_EQ(RegSetValueExW(sub.get(), u"Bin", 0, REG_BINARY, bin, 2), ERROR_SUCCESS);
  std::vector<BYTE> multi = WideBytes(std::u16string(u"a\0", 2));
  ASSERT_EQ(RegSetValueExW(sub.get(), u"M", 0, REG_MULTI_SZ, multi.data(), DWORD(multi.size())), ERROR_SUCCESS);
  testing_support::TempDir dir("tarvik-export");
  std::string file = dir.path() + "/out.reg";
  Result r = Reg({"export", "HKCU\\Software\\Exp", file});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kDone);
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xff\xfe", 2));
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += char16_t(BYTE(bytes[i]) | (BYTE(bytes[i + 1]) << 8));
  EXPECT_EQ(text,
            u"Windows Registry Editor Version 5.00\r\n\r\n"
            u"[HKEY_CURRENT_USER\\Software\\Exp]\r\n@=\"d\\\"q\\\\\"\r\n\"Dw\"=dword:00000031\r\n\r\n"
            u"[HKEY_CURRENT_USER\\Software\\Exp\\Sub]\r\n\"Bin\"=hex:01,ab\r\n\"M\"=hex(7):61,00,00,00,00,00\r\n\r\n");
  EXPECT_EQ(Reg({"export", "HKCU\\Software\\Exp", file}).exit_code, 1) << "an existing file needs /y or yes";
  EXPECT_EQ(Reg({"export", "HKCU\\Software\\Exp", file, "/y"}).exit_code, 0);
}

}  // namespace
