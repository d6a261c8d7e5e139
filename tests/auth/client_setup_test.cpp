// The client's authentication set-up: which provider the start-up and SetupAuth choose, the counts
// the client holds on its cookies, the failures and their messages, and the options that reach
// only a provider the client creates.
#include <gtest/gtest.h>

#include <atl.h>

#include <string>

#include "auth_test_util.h"
#include "client_test_util.h"
#include "interposers.h"
#include "rilo_fixture.h"

namespace auth_test {
namespace {

using client_test::NewClient;
using client_test::TakeError;

class ClientSetup : public ManagerFixture {
 protected:
  // Whether the manager knows the cookie; asking counts one holder more, given back at once.
  CComPtr<ISVNAuthProvider> Live(LONG cookie) {
    CComPtr<ISVNAuthProvider> provider;
    if (manager_->RetrieveAuthProvider(cookie, &provider) == S_OK) {
      EXPECT_EQ(manager_->ReleaseAuthProvider(cookie), S_OK);
    }
    return provider;
  }

  // The one count the client holds: after giving it back for the client the cookie is gone.
  void ExpectOneHolder(LONG cookie) {
    EXPECT_EQ(manager_->ReleaseAuthProvider(cookie), S_OK);
    EXPECT_FALSE(Live(cookie));
  }

  static LONG Setup(ISVNClient6* client, LONG cookie, HRESULT expected = S_OK) {
    LONG result = 0x5eed;
    EXPECT_EQ(client->SetupAuth(cookie, &result), expected);
    return result;
  }

  static std::string Option(ISVNAuthProvider* provider, HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*get)(BSTR*)) {
    CComBSTR text;
    (provider->*get)(&text);
    return Text(text);
  }
};

// The sequence of one client, with a second client's cookie at the end.
TEST_F(ClientSetup, StartUpThenSetupAuthChoosesTheProvider) {
  CComPtr<ISVNClient6> x = NewClient();
  ASSERT_EQ(x->InitClient(), S_OK);

  // The first SetupAuth(0) keeps the provider of the start-up: its cookie, held once.
  const LONG a = Setup(x, 0);
  CComPtr<ISVNAuthProvider> providerA = Live(a);
  ASSERT_TRUE(providerA);
  const LONG b = Setup(x, 0);  // the second one makes a new provider
  EXPECT_NE(b, a);
  EXPECT_FALSE(Live(a));  // the start-up's count went back, and with it the cookie
  ASSERT_TRUE(Live(b));

  CComPtr<ISVNClient6> y = NewClient();
  ASSERT_EQ(y->InitClient(), S_OK);
  const LONG c = Setup(y, 0);
  EXPECT_NE(c, b);
  EXPECT_EQ(Setup(x, c), c);
  EXPECT_FALSE(Live(b));
  EXPECT_EQ(Setup(x, c), c);  // its own cookie again: still one count for x
  // Both clients use one provider; x's count keeps it after y is gone.
  y.Release();
  ASSERT_TRUE(Live(c));
  x.Release();
  EXPECT_FALSE(Live(c));
}

TEST_F(ClientSetup, OwnCookieKeepsItsCount) {
  CComPtr<ISVNClient6> client = NewClient();
  const LONG cookie = Setup(client, 0);  // the start-up runs first
  EXPECT_EQ(Setup(client, cookie), cookie);
  EXPECT_EQ(Setup(client, cookie), cookie);
  ExpectOneHolder(cookie);
}

TEST_F(ClientSetup, AnUnknownCookieKeepsTheProviderInUse) {
  CComPtr<ISVNClient6> client = NewClient();
  ASSERT_EQ(client->InitClient(), S_OK);
  const LONG mine = Setup(client, 0);
  EXPECT_EQ(Setup(client, 77, DISP_E_EXCEPTION), mine);
  client_test::ErrorText error = TakeError();
  EXPECT_EQ(error.description, "Error retriving auth provider.");
  EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
  EXPECT_EQ(error.guid, GUID_NULL);
  EXPECT_EQ(client->InitClient(), S_OK);
  // Nothing changed: the next SetupAuth(0) makes a new provider, as before the failure.
  const LONG next = Setup(client, 0);
  EXPECT_NE(next, mine);
  EXPECT_FALSE(Live(mine));
  ExpectOneHolder(next);
}

TEST_F(ClientSetup, ARevokedCookieCannotBeUsedAgain) {
  CComPtr<ISVNClient6> client = NewClient();
  ASSERT_EQ(client->InitClient(), S_OK);
  // Retrieved to find the start-up's cookie, which the first SetupAuth(0) would choose.
  LONG cookie = 0;
  for (LONG c = 1; c <= 100 && !cookie; ++c)
    if (Live(c)) cookie = c;
  ASSERT_NE(cookie, 0);
  EXPECT_EQ(manager_->RevokeAuthProvider(cookie), S_OK);
  EXPECT_EQ(Setup(client, 0, DISP_E_EXCEPTION), cookie);
  client_test::ErrorText error = TakeError();
  EXPECT_EQ(error.description, "Error using last auth provider.");
  EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
  EXPECT_EQ(error.guid, GUID_NULL);
}

TEST_F(ClientSetup, NullResultRunsNothing) {
  CComPtr<ISVNClient6> client = NewClient();
  const int contexts = client_test::ClientContextsCreated();
  EXPECT_EQ(client->SetupAuth(0, nullptr), E_POINTER);
  EXPECT_EQ(client_test::ClientContextsCreated(), contexts);  // not even the start-up
}

// With every cookie taken the start-up fails and is tried again in full by the next call.
TEST_F(ClientSetup, AFullTableFailsTheStartUp) {
  std::vector<LONG> cookies;
  for (int i = 0; i < 100; ++i) {
    CComPtr<ISVNAuthProvider> provider;
    LONG cookie = 0;
    ASSERT_EQ(manager_->CreateAuthProvider(&provider, &cookie), S_OK);
    cookies.push_back(cookie);
  }
  CComPtr<ISVNClient6> client = NewClient();
  EXPECT_EQ(client->InitClient(), DISP_E_EXCEPTION);
  client_test::ErrorText error = TakeError();
  EXPECT_EQ(error.description, "Error creating auth provider.");
  EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
  EXPECT_EQ(error.guid, GUID_NULL);
  LONG com = 0, svn = 0;
  CComBSTR text;
  EXPECT_EQ(client->Version(&com, &svn, &text), DISP_E_EXCEPTION);

  EXPECT_EQ(manager_->ReleaseAuthProvider(cookies[40]), S_OK);
  const int contexts = client_test::ClientContextsCreated();
  EXPECT_EQ(client->Version(&com, &svn, &text), S_OK);
  EXPECT_EQ(client_test::ClientContextsCreated(), contexts + 1);  // the client's start-up ran again
  EXPECT_EQ(Setup(client, 0), cookies[40]);
  for (LONG cookie : cookies) EXPECT_EQ(manager_->ReleaseAuthProvider(cookie), S_OK);
}

// A provider made through the manager is opened by its own InitEnd, here after a client took its
// cookie: the client's next operation opens its baton over it.
TEST_F(ClientSetup, AProviderOpenedAfterTheClientTookItsCookie) {
  CComPtr<ISVNAuthProvider> provider;
  LONG cookie = 0;
  ASSERT_EQ(manager_->CreateAuthProvider(&provider, &cookie), S_OK);
  CComPtr<ISVNClient6> client = NewClient();
  ASSERT_EQ(client->InitClient(), S_OK);
  EXPECT_EQ(Setup(client, cookie), cookie);
  ASSERT_EQ(provider->InitEnd(VARIANT_FALSE, VARIANT_FALSE), S_OK);
  client_test::ClearAuthOpenCalls();
  CComPtr<ISVNWcStatusInfo> info;
  client->GetStatus(CComBSTR(u"/nonexistent/copy"), VARIANT_FALSE, CComBSTR(u""), VARIANT_FALSE, VARIANT_FALSE,
                    VARIANT_FALSE, VARIANT_FALSE, &info);
  EXPECT_EQ(client_test::AuthOpenCalls().size(), 1u);
  client.Release();
  EXPECT_EQ(manager_->ReleaseAuthProvider(cookie), S_OK);
}

// The options shape a provider only when the client creates it: one set after the start-up waits
// for the second SetupAuth(0), as the first keeps the start-up's provider.
TEST_F(ClientSetup, OptionsReachOnlyANewProvider) {
  CComPtr<ISVNClient6> client = NewClient();
  ASSERT_EQ(client->SetOption(SvnClientOptionDefUserName, CComVariant(u"first")), S_OK);
  ASSERT_EQ(client->SetOption(SvnClientOptionConfigDir, CComVariant(u"/nonexistent/first")), S_OK);
  ASSERT_EQ(client->InitClient(), S_OK);
  ASSERT_EQ(client->SetOption(SvnClientOptionDefUserName, CComVariant(u"second")), S_OK);
  ASSERT_EQ(client->SetOption(SvnClientOptionDefPassword, CComVariant(u"secret")), S_OK);

  const LONG started = Setup(client, 0);
  CComPtr<ISVNAuthProvider> provider = Live(started);
  ASSERT_TRUE(provider);
  EXPECT_EQ(Option(provider, &ISVNAuthProvider::get_DefUserName), "first");
  EXPECT_EQ(Option(provider, &ISVNAuthProvider::get_DefPassword), "<null>");  // empty options are not put
  EXPECT_EQ(Option(provider, &ISVNAuthProvider::get_OptConfigDir), "/nonexistent/first");
  void* baton = nullptr;
  provider->get_SvnAuthBaton(&baton);
  EXPECT_STREQ(static_cast<const char*>(svn_auth_get_parameter(static_cast<svn_auth_baton_t*>(baton),
                                                               SVN_AUTH_PARAM_DEFAULT_USERNAME)),
               "first");

  const LONG created = Setup(client, 0);
  EXPECT_NE(created, started);
  CComPtr<ISVNAuthProvider> fresh = Live(created);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(Option(fresh, &ISVNAuthProvider::get_DefUserName), "second");
  EXPECT_EQ(Option(fresh, &ISVNAuthProvider::get_DefPassword), "secret");
  EXPECT_EQ(Option(fresh, &ISVNAuthProvider::get_OptConfigDir), "/nonexistent/first");
}

// The two flags choose the providers of the new provider's baton: the cached ones are left out
// for interactive-only, the prompts for non-interactive.
TEST_F(ClientSetup, TheAuthenticationFlagsChooseTheProviderLists) {
  struct Row {
    bool interactiveOnly, nonInteractive;
    bool cached, prompts;
  };
  const Row rows[] = {{false, false, true, true}, {true, false, false, true}, {false, true, true, false},
                      {true, true, false, false}};
  size_t cachedCount = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.interactiveOnly << " " << row.nonInteractive);
    CComPtr<ISVNClient6> client = NewClient();
    ASSERT_EQ(client->SetOption(SvnClientOptionAuthInteractiveOnly, CComVariant(row.interactiveOnly)), S_OK);
    ASSERT_EQ(client->SetOption(SvnClientOptionAuthNonInteractive, CComVariant(row.nonInteractive)), S_OK);
    client_test::ClearAuthOpenCalls();
    ASSERT_EQ(client->InitClient(), S_OK);
    auto calls = client_test::AuthOpenCalls();
    ASSERT_EQ(calls.size(), 1u);
    if (row.cached && row.prompts) cachedCount = calls[0].size() - 5;
    EXPECT_EQ(calls[0].size(), (row.cached ? cachedCount : 0) + (row.prompts ? 5 : 0));
  }
}

}  // namespace
}  // namespace auth_test
