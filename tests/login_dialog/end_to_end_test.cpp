// A client's status against svnserve whose credentials come from the login dialog.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>

#include <atl.h>

#include "login_view.h"
#include "rilo_fixture.h"
#include "support/svn_fixtures.h"
#include "support/temp_dir.h"

using namespace prompt_test;
using namespace testing_support;

namespace {

class LoginEndToEnd : public rilo_test::RegisteredRilo {
 protected:
  void SetUp() override {
    SharedXSession();
    RegisteredRilo::SetUp();
  }
};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST_F(LoginEndToEnd, StatusAgainstSvnserveIsAnsweredThroughTheDialog) {
  SvnConfigDir config;
  SvnRepository repo(config);
  repo.Import({{"a.txt", "a\n"}});
  SvnServe server(repo, {{"alice", "s3cret"}}, "none", "Fixture Realm");
  config.SetCredentials("alice", "s3cret");
  SvnWorkingCopy wc(config, server.url());
  repo.Put("a.txt", "changed\n");  // so that the working copy is out of date

  CComPtr<ISVNClient6> client;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SVNClient, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNClient6,
                                   reinterpret_cast<void**>(&client)));
  TempDir clientConfig("tarvik-client-config");  // no cached credentials
  ASSERT_EQ(S_OK, client->SetOption(SvnClientOptionConfigDir, CComVariant(Wide(clientConfig.path()).c_str())));
  // Subversion asks for the password of its default user name (the account's, without this).
  ASSERT_EQ(S_OK, client->SetOption(SvnClientOptionDefUserName, CComVariant(u"alice")));

  ISVNClient6* c = client;
  std::string path = wc.path();
  auto status = std::async(std::launch::async, [c, path] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CComPtr<ISVNWcStatusInfo> info;
    HRESULT hr = c->GetStatus(CComBSTR(Wide(path).c_str()), VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE,
                              VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, &info);
    info.Release();
    CoUninitialize();
    return hr;
  });

  XWindow window = WaitForWindow("Please type your password", std::chrono::seconds(30));
  FocusWindow(window);
  SaveScreen("login-end-to-end");
  TypeInto(window, kPasswordEdit, "s3cret");
  Click(window, kOkButton);
  EXPECT_EQ(S_OK, status.get());
  EXPECT_TRUE(WaitForNoWindow("Please type your password"));
}

}  // namespace
