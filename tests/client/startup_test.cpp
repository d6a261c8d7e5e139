// The client's start-up: once per process and once per client, many clients at once, SASL paths, a
// failed start-up, release and reopen, and the default configuration directory.
#include <gtest/gtest.h>

#include <atl.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client_test_util.h"
#include "interposers.h"
#include "rilo_fixture.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

namespace client_test {
namespace {

using rilo_test::RegisteredRilo;
using Startup = RegisteredRilo;

// The recorded calls are pairs of one of these numbers and a path, compared in the order plugin
// first, configuration second.
constexpr int kPluginPath = 0;  // SASL_PATH_TYPE_PLUGIN
constexpr int kConfigPath = 1;  // SASL_PATH_TYPE_CONFIG
constexpr char kSaslKey[] = "SOFTWARE\\Tarvik Software\\KORVEX\\SASL";

// The process-wide steps run once for the whole process, whichever client starts first; a test of
// them runs in a process of its own.
TEST_F(Startup, ProcessWideStepsRunOncePerProcessAndTheRestOncePerClient) {
  testing_support::ExpectInFreshProcess([&] {
    CComPtr<ISVNClient6> client = NewClient();
    ASSERT_TRUE(client);
    EXPECT_TRUE(SaslPathCalls().empty());  // creation starts nothing
    EXPECT_EQ(client->InitClient(), S_OK);
    EXPECT_EQ(client->InitClient(), S_OK);
    CComPtr<ISVNClient6> other = NewClient();
    EXPECT_EQ(other->InitClient(), S_OK);
    EXPECT_EQ(SaslPathCalls().size(), 2u);
    EXPECT_EQ(RaInitializeCalls(), 1);
    EXPECT_EQ(ClientContextsCreated(), 2);
  });
}

// Sixteen clients starting at the same moment on sixteen threads, in a process where nothing of
// SASL, APR or Subversion has been started yet, again and again.
TEST_F(Startup, ClientsStartingTogetherOnManyThreads) {
  constexpr int kThreads = 16;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testing_support::ExpectInFreshProcess([&] {
      std::atomic<int> waiting{kThreads};
      std::vector<HRESULT> results(kThreads, E_PENDING);
      std::vector<std::thread> threads;
      for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
          CoInitializeEx(nullptr, COINIT_MULTITHREADED);
          {
            CComPtr<ISVNClient6> client = NewClient();
            for (--waiting; waiting > 0;) std::this_thread::yield();
            results[i] = client ? client->InitClient() : E_FAIL;
          }
          CoUninitialize();
        });
      }
      for (std::thread& t : threads) t.join();
      EXPECT_EQ(results, std::vector<HRESULT>(kThreads, S_OK));
      EXPECT_EQ(SaslPathCalls().size(), 2u);
      EXPECT_EQ(RaInitializeCalls(), 1);
    });
  }
}

TEST_F(Startup, ReleaseClosesAndTheNextCallReopens) {
  CComPtr<ISVNClient6> client = NewClient();
  const int contexts = ClientContextsCreated();
  EXPECT_EQ(client->ReleaseClient(), S_OK);  // before any start-up: nothing to close
  EXPECT_EQ(ClientContextsCreated(), contexts);
  ASSERT_EQ(client->InitClient(), S_OK);
  EXPECT_EQ(client->ReleaseClient(), S_OK);
  EXPECT_EQ(client->ReleaseClient(), S_OK);
  EXPECT_EQ(client->InitClient(), S_OK);
  EXPECT_EQ(client->ReleaseClient(), S_OK);
  LONG com = 0, svn = 0;
  CComBSTR text;
  EXPECT_EQ(client->Version(&com, &svn, &text), S_OK);  // an operation reopens it too
  EXPECT_EQ(ClientContextsCreated(), contexts + 1);     // and none of this started up again
}

// A context that cannot be reopened fails the call with Subversion's message, never leaving a
// closed context in place for the operation; the next call tries again.
TEST_F(Startup, AContextThatCannotBeReopenedIsReported) {
  CComPtr<ISVNClient6> client = NewClient();
  const int contexts = ClientContextsCreated();
  ASSERT_EQ(client->InitClient(), S_OK);
  ASSERT_EQ(client->ReleaseClient(), S_OK);
  FailWcContextCreate(true);
  EXPECT_EQ(client->InitClient(), DISP_E_EXCEPTION);
  EXPECT_EQ(TakeError().description, "injected context failure");
  LONG com = 0, svn = 0;
  CComBSTR text;
  EXPECT_EQ(client->Version(&com, &svn, &text), DISP_E_EXCEPTION);
  EXPECT_EQ(text.m_str, nullptr);
  EXPECT_EQ(client->ReleaseClient(), S_OK);  // nothing open: nothing to close
  FailWcContextCreate(false);
  EXPECT_EQ(client->InitClient(), S_OK);
  EXPECT_EQ(client->Version(&com, &svn, &text), S_OK);
  EXPECT_EQ(ClientContextsCreated(), contexts + 1);  // the start-up itself ran once
}

// A registry value to store. The rows wrap it in an optional, because an absent value falls back
// to the module directory while an empty text is used as it stands.
struct SaslValue {
  DWORD type;
  std::string data;  // without its terminator
};

void SetSaslValue(HKEY key, const char* name, const std::optional<SaslValue>& value) {
  if (!value) return;
  std::string bytes = value->data;
  // Text is stored with its terminator counted, so the 10 characters of "/opt/sasl2" become 11
  // bytes. A REG_DWORD must stay at exactly four bytes and gets nothing added.
  if (value->type != REG_DWORD) bytes.push_back('\0');
  ASSERT_EQ(RegSetValueExA(key, name, 0, value->type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

TEST_F(Startup, SaslPathsComeFromTheRegistryOrTheModuleDirectory) {
  const std::string dir = rilo_test::ModuleDirectory();
  const std::string tooLong(300, 'x');
  struct Row {
    const char* name;
    bool key;
    std::optional<SaslValue> searchPath, confFile;
    std::string plugin, config;
  };
  const Row rows[] = {
      {"no key", false, std::nullopt, std::nullopt, dir, dir},
      {"empty key", true, std::nullopt, std::nullopt, dir, dir},
      {"search path only", true, SaslValue{REG_SZ, "/opt/sasl2"}, std::nullopt, "/opt/sasl2", dir},
      {"both", true, SaslValue{REG_SZ, "/opt/sasl2"}, SaslValue{REG_SZ, "/etc/sasl2"}, "/opt/sasl2", "/etc/sasl2"},
      {"empty text counts", true, SaslValue{REG_SZ, ""}, std::nullopt, "", dir},
      {"expandable kept as stored", true, SaslValue{REG_EXPAND_SZ, "%ProgramFiles%/sasl"}, std::nullopt,
       "%ProgramFiles%/sasl", dir},
      {"other type ignored", true, SaslValue{REG_DWORD, std::string("\x01\0\0\0", 4)}, std::nullopt, dir, dir},
      {"too long ignored", true, SaslValue{REG_SZ, tooLong}, SaslValue{REG_SZ, std::string(259, 'c')}, dir,
       std::string(259, 'c')},
  };
  // The paths are set once per process, so each row starts one of its own.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing_support::ExpectInFreshProcess([&] {
      if (row.key) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSaslKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        SetSaslValue(key, "SearchPath", row.searchPath);
        SetSaslValue(key, "ConfFile", row.confFile);
        RegCloseKey(key);
      }
      ASSERT_EQ(NewClient()->InitClient(), S_OK);
      std::vector<std::pair<int, std::string>> expected = {{kPluginPath, row.plugin}, {kConfigPath, row.config}};
      EXPECT_EQ(SaslPathCalls(), expected);
    });
  }
}

// The failed step and those after it are tried again by the next call; a step that succeeded is not.
TEST_F(Startup, AFailedStartupReportsItselfAndIsTriedAgain) {
  testing_support::ExpectInFreshProcess([&] {
    CComPtr<ISVNClient6> client = NewClient();
    FailRaInitialize(true);
    EXPECT_EQ(client->InitClient(), DISP_E_EXCEPTION);
    FailRaInitialize(false);
    ErrorText error = TakeError();
    EXPECT_EQ(error.description, "Cannot initialize apr pool");
    EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
    EXPECT_EQ(error.guid, GUID_NULL);
    EXPECT_EQ(SaslPathCalls().size(), 2u);
    EXPECT_EQ(RaInitializeCalls(), 1);
    EXPECT_EQ(ClientContextsCreated(), 0);

    EXPECT_EQ(client->InitClient(), S_OK);
    EXPECT_EQ(SaslPathCalls().size(), 2u);
    EXPECT_EQ(RaInitializeCalls(), 2);
    EXPECT_EQ(ClientContextsCreated(), 1);
  });
}

TEST_F(Startup, AnOperationReturnsTheStartupFailure) {
  testing_support::ExpectInFreshProcess([&] {
    CComPtr<ISVNClient6> client = NewClient();
    FailRaInitialize(true);
    LONG com = 0xdead, svn = 0xdead;
    BSTR text = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(client->Version(&com, &svn, &text), DISP_E_EXCEPTION);
    FailRaInitialize(false);
    EXPECT_EQ(com, 0xdead);
    EXPECT_EQ(text, reinterpret_cast<BSTR>(0x1));
  });
}

// The default location, under a home directory with non-ASCII letters, is created when missing, in
// a host that never sets its locale.
TEST_F(Startup, CreatesTheDefaultConfigurationDirectoryUnderItsExactName) {
  unsetenv("LC_ALL");
  unsetenv("LANG");
  testing_support::ExpectInFreshProcess([&] {
    testing_support::TempDir temp("tarvik-client");
    const std::string home = temp.path() + "/Bj\xc3\xb6rk \xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    setenv("HOME", home.c_str(), 1);

    ASSERT_EQ(NewClient()->InitClient(), S_OK);
    struct stat st;
    EXPECT_EQ(stat((home + "/.subversion/config").c_str(), &st), 0);
    EXPECT_EQ(stat((home + "/.subversion/servers").c_str(), &st), 0);
  });
}

}  // namespace
}  // namespace client_test
