// The authentication provider: its properties, the provider lists InitEnd gives the baton, the
// puts that become the baton's parameters, the connection point, aggregation and APR's failure.
#include <gtest/gtest.h>

#include <atl.h>

#include <apr_general.h>
#include <svn_auth.h>
#include <svn_client.h>
#include <svn_pools.h>

#include <cstring>
#include <vector>

#include "auth_test_util.h"
#include "client_test_util.h"
#include "event_sink.h"
#include "interposers.h"
#include "rilo_fixture.h"
#include "values/apr_pool.h"

namespace auth_test {
namespace {

using Provider = rilo_test::RegisteredRilo;
using Tables = std::vector<const svn_auth_provider_t*>;

std::string Parameter(void* baton, const char* key) {
  const void* value = svn_auth_get_parameter(static_cast<svn_auth_baton_t*>(baton), key);
  return value ? static_cast<const char*>(value) : "<unset>";
}

void* BatonOf(ISVNAuthProvider* provider) {
  void* baton = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(provider->get_SvnAuthBaton(&baton), S_OK);
  return baton;
}

// APR for the test's own pools, while the object lives.
struct AprUse {
  AprUse() { EXPECT_EQ(apr_initialize(), APR_SUCCESS); }
  ~AprUse() { apr_terminate(); }
};

// What InitEnd should hand to svn_auth_open, made with the library's own functions.
struct ExpectedLists {
  AprUse apr;
  Tables cached, prompts;
  ExpectedLists() : pool(tarvik::MakeRootPool()) {
    apr_array_header_t* stores = nullptr;
    svn_error_clear(svn_auth_get_platform_specific_client_providers(&stores, nullptr, pool.get()));
    for (int i = 0; stores && i < stores->nelts; ++i)
      cached.push_back(APR_ARRAY_IDX(stores, i, svn_auth_provider_object_t*)->vtable);
    svn_auth_provider_object_t* p = nullptr;
    svn_auth_get_simple_provider2(&p, nullptr, nullptr, pool.get()), cached.push_back(p->vtable);
    svn_client_get_username_provider(&p, pool.get()), cached.push_back(p->vtable);
    svn_client_get_ssl_server_trust_file_provider(&p, pool.get()), cached.push_back(p->vtable);
    svn_client_get_ssl_client_cert_file_provider(&p, pool.get()), cached.push_back(p->vtable);
    svn_auth_get_ssl_client_cert_pw_file_provider2(&p, nullptr, nullptr, pool.get()), cached.push_back(p->vtable);
    svn_client_get_simple_prompt_provider(&p, nullptr, nullptr, 2, pool.get()), prompts.push_back(p->vtable);
    svn_client_get_username_prompt_provider(&p, nullptr, nullptr, 2, pool.get()), prompts.push_back(p->vtable);
    svn_client_get_ssl_server_trust_prompt_provider(&p, nullptr, nullptr, pool.get()), prompts.push_back(p->vtable);
    svn_client_get_ssl_client_cert_prompt_provider(&p, nullptr, nullptr, 2, pool.get()), prompts.push_back(p->vtable);
    svn_client_get_ssl_client_cert_pw_prompt_provider(&p, nullptr, nullptr, 2, pool.get()),
        prompts.push_back(p->vtable);
  }
  tarvik::AprPool pool;
};

TEST_F(Provider, ANewProviderHoldsNothing) {
  CComPtr<ISVNAuthProvider> provider = NewProvider();
  void* baton = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(provider->get_SvnAuthBaton(&baton), S_OK);
  EXPECT_EQ(baton, nullptr);
  for (auto get : {&ISVNAuthProvider::get_DefUserName, &ISVNAuthProvider::get_DefPassword,
                   &ISVNAuthProvider::get_CertFileName, &ISVNAuthProvider::get_RealM,
                   &ISVNAuthProvider::get_OptConfigDir}) {
    BSTR text = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ((provider.p->*get)(&text), S_OK);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ((provider.p->*get)(nullptr), E_POINTER);
  }
  LONG number = -1;
  EXPECT_EQ(provider->get_Choice(&number), S_OK);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(provider->get_Cookie(&number), S_OK);
  EXPECT_EQ(number, 0);
  VARIANT_BOOL maySave = VARIANT_TRUE;
  EXPECT_EQ(provider->get_MaySave(&maySave), S_OK);
  EXPECT_EQ(maySave, VARIANT_FALSE);
  EXPECT_EQ(provider->get_Choice(nullptr), E_POINTER);
  EXPECT_EQ(provider->get_Cookie(nullptr), E_POINTER);
  EXPECT_EQ(provider->get_MaySave(nullptr), E_POINTER);
  EXPECT_EQ(provider->get_SvnAuthBaton(nullptr), E_POINTER);
  EXPECT_EQ(provider->Init(), S_OK);
  EXPECT_TRUE(Connections(provider).empty());
}

// Any non-zero flag counts; the platform's stores stand first among the cached providers.
TEST_F(Provider, InitEndChoosesTheProvidersOfTheBaton) {
  const ExpectedLists expected;
  Tables both = expected.cached;
  both.insert(both.end(), expected.prompts.begin(), expected.prompts.end());
  struct Row {
    VARIANT_BOOL interactive, nonInteractive;
    Tables providers;
  };
  const Row rows[] = {{0, 0, both},
                      {VARIANT_TRUE, 0, expected.cached},
                      {0, VARIANT_TRUE, expected.prompts},
                      {1, 1, {}},
                      {0, 2, expected.prompts}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.interactive << ", " << row.nonInteractive);
    CComPtr<ISVNAuthProvider> provider = NewProvider();
    client_test::ClearAuthOpenCalls();
    EXPECT_EQ(provider->InitEnd(row.interactive, row.nonInteractive), S_OK);
    auto calls = client_test::AuthOpenCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], row.providers);
    // Without the prompts, the stores must not ask anybody either.
    EXPECT_EQ(Parameter(BatonOf(provider), SVN_AUTH_PARAM_NON_INTERACTIVE), row.interactive ? "" : "<unset>");
  }
}

TEST_F(Provider, StringPutsBecomeTheBatonsParameters) {
  const struct {
    HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*put)(BSTR);
    HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*get)(BSTR*);
    const char* key;
  } properties[] = {
      {&ISVNAuthProvider::put_DefUserName, &ISVNAuthProvider::get_DefUserName, "svn:auth:username"},
      {&ISVNAuthProvider::put_DefPassword, &ISVNAuthProvider::get_DefPassword, "svn:auth:password"},
      {&ISVNAuthProvider::put_OptConfigDir, &ISVNAuthProvider::get_OptConfigDir, "svn:auth:config-dir"},
  };
  for (const auto& property : properties) {
    SCOPED_TRACE(property.key);
    CComPtr<ISVNAuthProvider> provider = NewProvider();
    ISVNAuthProvider* p = provider;
    // Before InitEnd there is no baton: the put only stores the value.
    EXPECT_EQ((p->*property.put)(Bstr("early")), S_OK);
    ASSERT_EQ(provider->InitEnd(VARIANT_FALSE, VARIANT_FALSE), S_OK);
    void* baton = BatonOf(provider);
    EXPECT_EQ(Parameter(baton, property.key), "<unset>");

    EXPECT_EQ((p->*property.put)(Bstr("J\xc3\xb6rg \xe3\x83\x87")), S_OK);
    EXPECT_EQ(Parameter(baton, property.key), "J\xc3\xb6rg \xe3\x83\x87");
    CComBSTR back;
    EXPECT_EQ((p->*property.get)(&back), S_OK);
    EXPECT_EQ(Text(back), "J\xc3\xb6rg \xe3\x83\x87");

    // Only what stands before an embedded NUL is taken.
    CComBSTR embedded;
    embedded.Attach(SysAllocStringLen(u"ab\0cd", 5));
    EXPECT_EQ((p->*property.put)(embedded), S_OK);
    back.Empty();
    (p->*property.get)(&back);
    EXPECT_EQ(SysStringLen(back), 2u);
    EXPECT_EQ(Parameter(baton, property.key), "ab");

    // NULL reads back as NULL, and the baton gets the empty string.
    EXPECT_EQ((p->*property.put)(nullptr), S_OK);
    back.Empty();
    (p->*property.get)(&back);
    EXPECT_EQ(back.m_str, nullptr);
    EXPECT_EQ(Parameter(baton, property.key), "");
  }
}

TEST_F(Provider, OtherPropertiesKeepWhatTheyAreGiven) {
  CComPtr<ISVNAuthProvider> provider = NewProvider();
  ASSERT_EQ(provider->InitEnd(VARIANT_FALSE, VARIANT_FALSE), S_OK);
  EXPECT_EQ(provider->put_CertFileName(Bstr("/certs/me.p12")), S_OK);
  EXPECT_EQ(provider->put_RealM(Bstr("<svn://host:3690> realm")), S_OK);
  EXPECT_EQ(provider->put_MaySave(1), S_OK);  // kept as given, not made VARIANT_TRUE
  EXPECT_EQ(provider->put_Choice(-5), S_OK);
  EXPECT_EQ(provider->put_Cookie(42), S_OK);
  CComBSTR text;
  provider->get_CertFileName(&text);
  EXPECT_EQ(Text(text), "/certs/me.p12");
  text.Empty();
  provider->get_RealM(&text);
  EXPECT_EQ(Text(text), "<svn://host:3690> realm");
  VARIANT_BOOL maySave = 0;
  provider->get_MaySave(&maySave);
  EXPECT_EQ(maySave, 1);
  LONG number = 0;
  provider->get_Choice(&number);
  EXPECT_EQ(number, -5);
  provider->get_Cookie(&number);
  EXPECT_EQ(number, 42);
  // None of them is a parameter of the baton.
  EXPECT_EQ(Parameter(BatonOf(provider), "svn:auth:username"), "<unset>");
}

// A second InitEnd makes a new baton without the earlier one's parameters; the earlier one stays
// usable for whoever holds it.
TEST_F(Provider, ASecondInitEndMakesAFreshBaton) {
  CComPtr<ISVNAuthProvider> provider = NewProvider();
  ASSERT_EQ(provider->InitEnd(VARIANT_FALSE, VARIANT_FALSE), S_OK);
  void* first = BatonOf(provider);
  provider->put_DefUserName(Bstr("first"));
  ASSERT_EQ(provider->InitEnd(VARIANT_FALSE, VARIANT_FALSE), S_OK);
  void* second = BatonOf(provider);
  EXPECT_NE(first, second);
  EXPECT_EQ(Parameter(second, "svn:auth:username"), "<unset>");
  provider->put_DefUserName(Bstr("second"));
  EXPECT_EQ(Parameter(first, "svn:auth:username"), "first");
  EXPECT_EQ(Parameter(second, "svn:auth:username"), "second");
  svn_auth_set_parameter(static_cast<svn_auth_baton_t*>(first), "svn:auth:username", "still there");
  EXPECT_EQ(Parameter(first, "svn:auth:username"), "still there");
}

TEST_F(Provider, InitEndReportsThatAprCannotStart) {
  CComPtr<ISVNAuthProvider> provider = NewProvider();
  client_test::ClearAuthOpenCalls();
  client_test::FailAprInitialize(true);
  HRESULT hr = provider->InitEnd(VARIANT_FALSE, VARIANT_FALSE);
  client_test::FailAprInitialize(false);
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
  client_test::ErrorText error = client_test::TakeError();
  EXPECT_EQ(error.description, "Cannot initialize apr m_pPool");
  EXPECT_EQ(error.source, "rilo.SVNAuthProvider.1");
  EXPECT_EQ(error.guid, GUID_NULL);
  EXPECT_EQ(BatonOf(provider), nullptr);
  EXPECT_TRUE(client_test::AuthOpenCalls().empty());
  EXPECT_EQ(provider->InitEnd(VARIANT_FALSE, VARIANT_FALSE), S_OK);
}

TEST_F(Provider, AskEventReachesEverySinkInSlotOrder) {
  CComPtr<ISVNAuthProvider> provider = NewProvider();
  CComPtr<IConnectionPoint> point = PointOf(provider);
  EXPECT_EQ(provider->FireAskEvent(SVNAuthProviderAskUser, provider), S_OK);  // nobody to call

  // The first sink leaves from inside its own AskEvent and connects four more: into its own
  // emptied slot (already passed), into slots 3 and 4 (below the four slots counted when the event
  // started: reached) and into slot 5 (beyond them: not reached). The second sink is still called.
  AuthSink leaver, stayer, reused, late, beyond;
  std::vector<std::string> order;
  DWORD leaverCookie = 0;
  std::vector<DWORD> joined;
  leaver.answer = [&](SVNAuthProviderAsk, ISVNAuthProvider* p) {
    order.push_back("leaver");
    EXPECT_EQ(point->Unadvise(leaverCookie), S_OK);
    for (AuthSink* sink : {&reused, &late, &late, &beyond}) {
      DWORD cookie = 0;
      EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
      joined.push_back(cookie);
    }
    p->put_DefUserName(Bstr("from the leaver"));
  };
  stayer.answer = [&](SVNAuthProviderAsk ask, ISVNAuthProvider* p) {
    order.push_back("stayer");
    EXPECT_EQ(ask, SVNAuthProviderAskSslClientCert);
    EXPECT_EQ(Identity(p), Identity(provider));
  };
  for (AuthSink* sink : {&reused, &late, &beyond})
    sink->answer = [&order, sink, &late](SVNAuthProviderAsk, ISVNAuthProvider*) {
      order.push_back(sink == &late ? "late" : "other");
    };
  ASSERT_EQ(point->Advise(&leaver, &leaverCookie), S_OK);
  DWORD stayerCookie = 0;
  ASSERT_EQ(point->Advise(&stayer, &stayerCookie), S_OK);
  EXPECT_EQ(leaverCookie, 1u);
  EXPECT_EQ(stayerCookie, 2u);

  EXPECT_EQ(provider->FireAskEvent(SVNAuthProviderAskSslClientCert, provider), S_OK);
  EXPECT_EQ(joined, (std::vector<DWORD>{1, 3, 4, 5}));
  EXPECT_EQ(order, (std::vector<std::string>{"leaver", "stayer", "late", "late"}));
  EXPECT_EQ(leaver.refs(), 0);
  CComBSTR name;
  provider->get_DefUserName(&name);
  EXPECT_EQ(Text(name), "from the leaver");
  for (DWORD cookie : {1u, 2u, 3u, 4u, 5u}) EXPECT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(late.refs(), 0);
}

TEST_F(Provider, ConnectionPointRules) {
  CComPtr<ISVNAuthProvider> provider = NewProvider();
  CComPtr<IConnectionPoint> point = PointOf(provider);
  IID iid = IID_NULL;
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, IID__ISVNAuthProviderEvents);
  CComPtr<IConnectionPointContainer> container;
  provider->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  CComPtr<IConnectionPoint> other;
  EXPECT_EQ(container->FindConnectionPoint(DIID__ISVNClientEvents, &other), CONNECT_E_NOCONNECTION);

  client_test::PlainUnknown notASink;
  DWORD cookie = 0xdead;
  EXPECT_EQ(point->Advise(&notASink, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(notASink.refs(), 0);
  EXPECT_EQ(point->Unadvise(1), CONNECT_E_NOCONNECTION);

  // The array grows past its first four slots.
  AuthSink sinks[9];
  for (DWORD i = 0; i < 9; ++i) {
    ASSERT_EQ(point->Advise(&sinks[i], &cookie), S_OK);
    EXPECT_EQ(cookie, i + 1);
  }
  EXPECT_EQ(provider->FireAskEvent(SVNAuthProviderAskUser, nullptr), S_OK);
  for (AuthSink& sink : sinks) EXPECT_EQ(sink.Asks().size(), 1u);
  // The sinks are let go with the provider.
  provider.Release();
  point.Release();
  container.Release();
  for (AuthSink& sink : sinks) EXPECT_EQ(sink.refs(), 0);
}

TEST_F(Provider, AnAggregatedProviderWorksAndEndsWithItsOuterObject) {
  rilo_test::Outer outer;
  ASSERT_EQ(CoCreateInstance(CLSID_SVNAuthProvider, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  AuthSink sink;
  {
    CComPtr<ISVNAuthProvider> provider;
    ASSERT_EQ(outer.inner->QueryInterface(IID_ISVNAuthProvider, reinterpret_cast<void**>(&provider)), S_OK);
    EXPECT_EQ(Identity(provider).p, static_cast<IUnknown*>(&outer));
    ASSERT_EQ(provider->InitEnd(VARIANT_FALSE, VARIANT_FALSE), S_OK);
    provider->put_DefUserName(Bstr("inner"));
    EXPECT_EQ(Parameter(BatonOf(provider), "svn:auth:username"), "inner");
    sink.source = &outer;
    DWORD cookie = 0;
    ASSERT_EQ(PointOf(provider)->Advise(&sink, &cookie), S_OK);
    EXPECT_EQ(provider->FireAskEvent(SVNAuthProviderAskPassword, provider), S_OK);
    ASSERT_EQ(sink.Requests().size(), 1u);
    EXPECT_TRUE(sink.Requests()[0].providerIsSource);
  }
  EXPECT_EQ(outer.refs, 1);  // the table holds no reference on the outer object
  outer.inner.Release();
  EXPECT_EQ(sink.refs(), 0);
}

TEST_F(Provider, PropertiesThroughDispatchByName) {
  CComPtr<ISVNAuthProvider> provider = NewProvider();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(provider->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  LPOLESTR name = const_cast<LPOLESTR>(u"DefUserName");
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  EXPECT_EQ(id, 0x60020001);
  CComVariant value(u"scripted");
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put = {&value, &named, 1, 1};
  EXPECT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
            S_OK);
  CComBSTR back;
  provider->get_DefUserName(&back);
  EXPECT_EQ(Text(back), "scripted");
}

}  // namespace
}  // namespace auth_test
