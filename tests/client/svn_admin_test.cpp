// SVNAdmin.CreateRepository on local directories: what it leaves on disk, checked with the command
// line, its one-line errors, the paths it refuses, and calls from several threads at once.
#include <gtest/gtest.h>

#include <atl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client_test_util.h"
#include "rilo_fixture.h"
#include "support/svn_fixtures.h"

namespace client_test {
namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;

class Admin : public rilo_test::RegisteredRilo {
 protected:
  void SetUp() override {
    RegisteredRilo::SetUp();
    ASSERT_EQ(CoCreateInstance(CLSID_SVNAdmin, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNAdmin,
                               reinterpret_cast<void**>(&admin_)),
              S_OK);
  }

  HRESULT Create(const std::string& path, const char16_t* type = u"fsfs") {
    return admin_->CreateRepository(Bstr(path), CComBSTR(type));
  }

  // The repository answers the command line: its youngest revision and its file-system type.
  void ExpectRepository(const std::string& path, const std::string& type = "fsfs") {
    EXPECT_EQ(ts::RunChecked({{"svnlook", "youngest", path}}), "0\n");
    EXPECT_EQ(ts::RunChecked({{"svnadmin", "info", path}}).find("Filesystem Type: " + type) != std::string::npos,
              true);
    EXPECT_EQ(ts::RunSvn(config_, {"ls", "file://" + ts::UriEncodePath(path)}), "");
  }

  ts::TempDir dir_{"admin"};
  ts::SvnConfigDir config_;
  CComPtr<ISVNAdmin> admin_;
};

// The type names the back-end. (Berkeley DB's is left out: its own locks are out of order for the
// thread checker.)
TEST_F(Admin, CreatesAnEmptyRepositoryOfTheNamedType) {
  for (const char* type : {"fsfs", "fsx"}) {
    SCOPED_TRACE(type);
    const std::string path = dir_.path() + "/repo-" + type;
    ASSERT_EQ(admin_->CreateRepository(Bstr(path), Bstr(type)), S_OK) << TakeError().description;
    ExpectRepository(path, type);
  }
}

TEST_F(Admin, ASecondCreationOnTheSamePathFailsWithOneLine) {
  const std::string path = dir_.path() + "/repo";
  ASSERT_EQ(Create(path), S_OK);
  EXPECT_EQ(Create(path), DISP_E_EXCEPTION);
  ErrorText error = TakeError();
  EXPECT_EQ(error.description, "'" + path + "' is an existing repository");
  EXPECT_EQ(error.description.find('\n'), std::string::npos);
  EXPECT_EQ(error.source, "TarvikSvn.SVNAdmin.1");
  EXPECT_EQ(error.guid, IID_ISVNAdmin);
  ExpectRepository(path);
}

// Each failure Subversion reports: the first link's message only, for ISVNAdmin.
TEST_F(Admin, SubversionFailuresReportTheFirstMessage) {
  ts::RunChecked({{"svnadmin", "create", dir_.path() + "/outer"}});
  fs::create_directories(dir_.path() + "/full");
  std::ofstream(dir_.path() + "/full/file") << "x";
  struct Row {
    std::string path;
    const char16_t* type;
    std::string message;
  };
  const Row rows[] = {
      {dir_.path() + "/unknown", u"nosuchfs", "Unknown FS type 'nosuchfs'"},
      // An empty type is a type named "", not the default one.
      {dir_.path() + "/empty-type", u"", "Unknown FS type ''"},
      {dir_.path() + "/null-type", nullptr, "Unknown FS type ''"},
      {dir_.path() + "/outer/inner", u"fsfs",
       "'" + dir_.path() + "/outer/inner' is a subdirectory of an existing repository rooted at '" + dir_.path() +
           "/outer'"},
      {dir_.path() + "/full", u"fsfs", "Repository creation failed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Create(row.path, row.type), DISP_E_EXCEPTION);
    ErrorText error = TakeError();
    EXPECT_EQ(error.description, row.message);
    EXPECT_EQ(error.source, "TarvikSvn.SVNAdmin.1");
    EXPECT_EQ(error.guid, IID_ISVNAdmin);
  }
}

// A backslash is a character of the name here: the repository is made under that very name.
TEST_F(Admin, BackslashesReachSubversionAsWritten) {
  ASSERT_EQ(Create(dir_.path() + "/a\\b"), S_OK);
  EXPECT_TRUE(fs::is_directory(dir_.path() + "/a\\b/db"));
  EXPECT_FALSE(fs::exists(dir_.path() + "/a"));
  ExpectRepository(dir_.path() + "/a\\b");
}

// In a process that never sets a locale, as every test process here.
TEST_F(Admin, NonAsciiNames) {
  const std::string name = dir_.path() + "/\xc3\x86r\xc3\xb8 \xe4\xbb\x93\xe5\xba\x93";
  ASSERT_EQ(Create(name), S_OK) << TakeError().description;
  ExpectRepository(name);
}

TEST_F(Admin, UncanonicalPathsNameTheirCanonicalDirectory) {
  ASSERT_EQ(Create(dir_.path() + "/trailing/"), S_OK);
  ExpectRepository(dir_.path() + "/trailing");
  fs::create_directory(dir_.path() + "/dotted");
  ASSERT_EQ(Create(dir_.path() + "/./dotted//repo"), S_OK);
  ExpectRepository(dir_.path() + "/dotted/repo");
}

// The library would end the process on a URL; it is refused before anything is made.
TEST_F(Admin, AUrlIsRefusedAndCreatesNothing) {
  const std::vector<std::string> urls = {"file://" + dir_.path() + "/repo", "svn://127.0.0.1/repo",
                                         "http://example.invalid/repo"};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    EXPECT_EQ(Create(url), E_INVALIDARG);
    ErrorText error = TakeError();
    EXPECT_EQ(error.description, "A repository is created in a local directory, not at a URL");
    EXPECT_EQ(error.source, "TarvikSvn.SVNAdmin.1");
    EXPECT_EQ(error.guid, IID_ISVNAdmin);
  }
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(Admin, OnlyISVNAdminSupportsErrorInfo) {
  CComQIPtr<ISupportErrorInfo> support(admin_);
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISVNAdmin), S_OK);
  for (const IID* iid : {&IID_IDispatch, &IID_IUnknown, &IID_ISVNClient, &GUID_NULL})
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(*iid), S_FALSE);
}

// As a script calls it: by name through IDispatch, created by ProgID.
TEST_F(Admin, ThroughIDispatchByName) {
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"TarvikSvn.SVNAdmin.1", &clsid), S_OK);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&dispatch)),
            S_OK);
  DISPID dispid = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"CreateRepository")};
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
  EXPECT_EQ(dispid, 1);
  const std::string path = dir_.path() + "/by-name";
  CComVariant args[2] = {CComVariant(u"fsfs"), CComVariant(Bstr(path))};  // last argument first
  DISPPARAMS params = {args, nullptr, 2, 0};
  ASSERT_EQ(dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                             nullptr),
            S_OK);
  ExpectRepository(path);

  EXCEPINFO excep = {};
  EXPECT_EQ(dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &excep,
                             nullptr),
            DISP_E_EXCEPTION);
  CComBSTR description, source;
  description.Attach(excep.bstrDescription);
  source.Attach(excep.bstrSource);
  CComBSTR helpFile;
  helpFile.Attach(excep.bstrHelpFile);
  EXPECT_EQ(rilo_test::Utf8(description), "'" + path + "' is an existing repository");
  EXPECT_EQ(rilo_test::Utf8(source), "TarvikSvn.SVNAdmin.1");
}

// One object, many threads: each call has its own pool and takes no lock. The first creation makes
// what Subversion keeps for the process; the thread checker cannot see the library's own lock-free
// hand-over of it, which it would take for races between the threads.
TEST_F(Admin, ConcurrentCreationsOnOneObject) {
  ASSERT_EQ(Create(dir_.path() + "/first"), S_OK);
  constexpr int kThreads = 8;
  std::vector<HRESULT> results(kThreads, E_FAIL);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      results[i] = admin_->CreateRepository(Bstr(dir_.path() + "/repo" + std::to_string(i)), CComBSTR(u"fsfs"));
      CoUninitialize();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i], S_OK) << i;
    ExpectRepository(dir_.path() + "/repo" + std::to_string(i));
  }
}

}  // namespace
}  // namespace client_test
