// The five credential prompts, asked the way Subversion asks them: through the provider's own
// baton with svn_auth_first_credentials and svn_auth_next_credentials. What each kind raises, what
// it reads back, MaySave, the server-certificate question and its answers, the threads the sinks
// run on, and a provider the table does not know.
#include <gtest/gtest.h>

#include <atl.h>

#include <svn_auth.h>
#include <svn_user.h>

#include <thread>

#include "auth/prompt_callbacks.h"
#include "auth_test_util.h"
#include "rilo_fixture.h"
#include "values/apr_pool.h"

namespace auth_test {
namespace {

constexpr char kRealm[] = "<svn://127.0.0.1:3690> Fixture \xc3\xa9";

class Prompts : public ManagerFixture {
 protected:
  void SetUp() override {
    ManagerFixture::SetUp();
    ASSERT_EQ(manager_->CreateAuthProvider(&provider_, &cookie_), S_OK);
    // The prompts alone: no credential cache of this machine is asked.
    ASSERT_EQ(provider_->InitEnd(VARIANT_FALSE, VARIANT_TRUE), S_OK);
    void* baton = nullptr;
    ASSERT_EQ(provider_->get_SvnAuthBaton(&baton), S_OK);
    baton_ = static_cast<svn_auth_baton_t*>(baton);
    pool_ = tarvik::MakeRootPool();
    sink_.source = Identity(provider_);
    ASSERT_EQ(PointOf(provider_)->Advise(&sink_, &advise_), S_OK);
  }
  void TearDown() override {
    if (provider_) {
      EXPECT_EQ(PointOf(provider_)->Unadvise(advise_), S_OK);
    }
    pool_.reset();
    provider_.Release();
    if (manager_) {
      EXPECT_EQ(manager_->ReleaseAuthProvider(cookie_), S_OK);
    }
    EXPECT_EQ(sink_.refs(), 0);
    ManagerFixture::TearDown();
  }

  // The baton keeps each realm's answer for the next request: a fresh realm asks again.
  template <class Cred>
  Cred* First(const char* kind, svn_auth_iterstate_t** state = nullptr, const char* realm = kRealm) {
    void* creds = nullptr;
    svn_auth_iterstate_t* local = nullptr;
    svn_error_t* error =
        svn_auth_first_credentials(&creds, state ? state : &local, kind, realm, baton_, pool_.get());
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    svn_error_clear(error);
    return static_cast<Cred*>(creds);
  }

  // Subversion offers to store the answer unless the caching of credentials is off.
  void AllowSaving(bool allow) {
    svn_auth_set_parameter(baton_, SVN_AUTH_PARAM_NO_AUTH_CACHE, allow ? nullptr : "");
  }

  std::string Property(HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*get)(BSTR*)) {
    CComBSTR text;
    (provider_.p->*get)(&text);
    return Text(text);
  }

  AuthSink sink_;  // declared first: outlives the provider
  CComPtr<ISVNAuthProvider> provider_;
  LONG cookie_ = 0;
  DWORD advise_ = 0;
  svn_auth_baton_t* baton_ = nullptr;
  tarvik::AprPool pool_;
};

// Subversion asks first for the password of the name it knows (from the baton, its cache or the
// account), and on a retry for both.
TEST_F(Prompts, SimplePromptsForThePasswordThenForBoth) {
  const std::string account = svn_user_get_name(pool_.get());
  sink_.answer = [](SVNAuthProviderAsk ask, ISVNAuthProvider* p) {
    // The name asked about is the answer's, whatever a sink makes of DefUserName.
    p->put_DefUserName(Bstr(ask == SVNAuthProviderAskPassword ? "mallory" : "alice"));
    p->put_DefPassword(Bstr(ask == SVNAuthProviderAskPassword ? "first" : "second"));
  };
  svn_auth_iterstate_t* state = nullptr;
  auto* first = First<svn_auth_cred_simple_t>(SVN_AUTH_CRED_SIMPLE, &state);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->username, account);
  EXPECT_STREQ(first->password, "first");
  ASSERT_EQ(sink_.Requests().size(), 1u);
  const Request asked = sink_.Requests()[0];
  EXPECT_EQ(asked.ask, SVNAuthProviderAskPassword);
  EXPECT_EQ(asked.realm, kRealm);
  EXPECT_EQ(asked.userName, account);  // set before the event
  EXPECT_TRUE(asked.providerIsSource);
  EXPECT_EQ(asked.thread, GetCurrentThreadId());
  EXPECT_STREQ(static_cast<const char*>(svn_auth_get_parameter(baton_, SVN_AUTH_PARAM_DEFAULT_USERNAME)), "mallory");

  void* next = nullptr;
  ASSERT_EQ(svn_auth_next_credentials(&next, state, pool_.get()), nullptr);
  auto* second = static_cast<svn_auth_cred_simple_t*>(next);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->username, "alice");
  EXPECT_STREQ(second->password, "second");
  EXPECT_EQ(sink_.Asks(), (std::vector<SVNAuthProviderAsk>{SVNAuthProviderAskPassword,
                                                          SVNAuthProviderAskUserAndPassword}));
}

TEST_F(Prompts, AKnownNameStaysInDefUserNameAndTheBaton) {
  const std::string account = svn_user_get_name(pool_.get());
  sink_.answer = [](SVNAuthProviderAsk, ISVNAuthProvider* p) { p->put_DefPassword(Bstr("pw")); };
  auto* cred = First<svn_auth_cred_simple_t>(SVN_AUTH_CRED_SIMPLE);
  ASSERT_NE(cred, nullptr);
  EXPECT_EQ(Property(&ISVNAuthProvider::get_DefUserName), account);
  EXPECT_EQ(static_cast<const char*>(svn_auth_get_parameter(baton_, SVN_AUTH_PARAM_DEFAULT_USERNAME)), account);
}

TEST_F(Prompts, EmptyAnswersAreEmptyStringsNotNull) {
  sink_.answer = [](SVNAuthProviderAsk ask, ISVNAuthProvider* p) {
    if (ask != SVNAuthProviderAskUserAndPassword) return;
    p->put_DefUserName(nullptr);
    p->put_DefPassword(nullptr);
  };
  svn_auth_iterstate_t* state = nullptr;
  ASSERT_NE(First<svn_auth_cred_simple_t>(SVN_AUTH_CRED_SIMPLE, &state), nullptr);
  void* next = nullptr;
  ASSERT_EQ(svn_auth_next_credentials(&next, state, pool_.get()), nullptr);
  auto* cred = static_cast<svn_auth_cred_simple_t*>(next);
  ASSERT_NE(cred, nullptr);
  ASSERT_NE(cred->username, nullptr);
  ASSERT_NE(cred->password, nullptr);
  EXPECT_STREQ(cred->username, "");
  EXPECT_STREQ(cred->password, "");
  EXPECT_TRUE(cred->may_save);  // MaySave stayed as the request set it
}

TEST_F(Prompts, UserNamePrompt) {
  sink_.answer = [](SVNAuthProviderAsk, ISVNAuthProvider* p) { p->put_DefUserName(Bstr("J\xc3\xb6rg")); };
  auto* cred = First<svn_auth_cred_username_t>(SVN_AUTH_CRED_USERNAME);
  ASSERT_NE(cred, nullptr);
  EXPECT_STREQ(cred->username, "J\xc3\xb6rg");
  EXPECT_EQ(sink_.Asks(), std::vector<SVNAuthProviderAsk>{SVNAuthProviderAskUser});
  EXPECT_EQ(sink_.Requests()[0].realm, kRealm);
}

TEST_F(Prompts, ClientCertificateAndPassphrase) {
  sink_.answer = [](SVNAuthProviderAsk ask, ISVNAuthProvider* p) {
    if (ask == SVNAuthProviderAskSslClientCert) p->put_CertFileName(Bstr("/certs/me.p12"));
    if (ask == SVNAuthProviderAskSslClientCertPw) p->put_DefPassword(Bstr("pass phrase"));
  };
  auto* cert = First<svn_auth_cred_ssl_client_cert_t>(SVN_AUTH_CRED_SSL_CLIENT_CERT);
  ASSERT_NE(cert, nullptr);
  EXPECT_STREQ(cert->cert_file, "/certs/me.p12");
  auto* pw = First<svn_auth_cred_ssl_client_cert_pw_t>(SVN_AUTH_CRED_SSL_CLIENT_CERT_PW);
  ASSERT_NE(pw, nullptr);
  EXPECT_STREQ(pw->password, "pass phrase");
  EXPECT_EQ(sink_.Asks(), (std::vector<SVNAuthProviderAsk>{SVNAuthProviderAskSslClientCert,
                                                          SVNAuthProviderAskSslClientCertPw}));
}

// Only VARIANT_TRUE lets Subversion store an answer.
TEST_F(Prompts, MaySaveIsTrueOnlyForVariantTrue) {
  struct Row {
    bool offered;        // Subversion offers to store
    VARIANT_BOOL answer;  // what the sink leaves in MaySave
    bool saves;
  };
  const Row rows[] = {{true, VARIANT_TRUE, true}, {true, 1, false},           {true, VARIANT_FALSE, false},
                      {false, VARIANT_TRUE, true}, {false, VARIANT_FALSE, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.offered << " " << row.answer);
    const std::string realm = "realm " + std::to_string(&row - rows);
    sink_.Clear();
    // The manager's built-in prompts answer first and put what they were given back, which leaves a
    // default name and password in the baton: they would answer this row's requests unasked.
    svn_auth_set_parameter(baton_, SVN_AUTH_PARAM_DEFAULT_USERNAME, nullptr);
    svn_auth_set_parameter(baton_, SVN_AUTH_PARAM_DEFAULT_PASSWORD, nullptr);
    AllowSaving(row.offered);
    sink_.answer = [&row](SVNAuthProviderAsk, ISVNAuthProvider* p) { p->put_MaySave(row.answer); };
    auto* simple = First<svn_auth_cred_simple_t>(SVN_AUTH_CRED_SIMPLE, nullptr, realm.c_str());
    // The name the simple prompt left in the baton would answer the user-name request unasked.
    svn_auth_set_parameter(baton_, SVN_AUTH_PARAM_DEFAULT_USERNAME, nullptr);
    auto* user = First<svn_auth_cred_username_t>(SVN_AUTH_CRED_USERNAME, nullptr, realm.c_str());
    auto* pw = First<svn_auth_cred_ssl_client_cert_pw_t>(SVN_AUTH_CRED_SSL_CLIENT_CERT_PW, nullptr, realm.c_str());
    EXPECT_EQ(sink_.Requests().size(), 3u);
    ASSERT_TRUE(simple && user && pw);
    EXPECT_EQ(!!simple->may_save, row.saves);
    EXPECT_EQ(!!user->may_save, row.saves);
    EXPECT_EQ(!!pw->may_save, row.saves);
    for (const Request& request : sink_.Requests())
      EXPECT_EQ(request.maySave, row.offered ? VARIANT_TRUE : VARIANT_FALSE);
  }
}

svn_auth_ssl_server_cert_info_t CertInfo() {
  svn_auth_ssl_server_cert_info_t info = {};
  info.hostname = "127.0.0.1";
  info.fingerprint = "AB:CD:EF";
  info.valid_from = "Mon, 01 Jan 2024 00:00:00 GMT";
  info.valid_until = "Tue, 01 Jan 2030 00:00:00 GMT";
  info.issuer_dname = "CN=127.0.0.1";
  info.ascii_cert = "MIIB";
  return info;
}

std::string Question(const std::string& realm) {
  return "Error validating server certificate for " + realm +
         ":\n"
         " - The certificate is not issued by a trusted authority. Use the\n"
         "   fingerprint to validate the certificate manually!\n"
         " - The certificate hostname does not match.\n"
         " - The certificate is not yet valid.\n"
         " - The certificate has expired.\n"
         "Certificate information:\n"
         " - Hostname: 127.0.0.1\n"
         " - Valid: from Mon, 01 Jan 2024 00:00:00 GMT until Tue, 01 Jan 2030 00:00:00 GMT\n"
         " - Issuer: CN=127.0.0.1\n"
         " - Fingerprint: AB:CD:EF\n";
}

TEST_F(Prompts, ServerCertificateQuestionAndAnswers) {
  svn_auth_ssl_server_cert_info_t info = CertInfo();
  apr_uint32_t failures = 15;
  svn_auth_set_parameter(baton_, SVN_AUTH_PARAM_SSL_SERVER_FAILURES, &failures);
  svn_auth_set_parameter(baton_, SVN_AUTH_PARAM_SSL_SERVER_CERT_INFO, &info);
  struct Row {
    bool offered;
    bool answered;  // the sink sets Choice at all
    LONG choice;
    bool accepted, saves;
  };
  const Row rows[] = {
      {true, true, 1, true, false},   {true, true, 2, true, true},   {false, true, 1, true, false},
      {false, true, 2, false, false}, {true, true, 0, false, false}, {true, true, 3, false, false},
      {true, true, -1, false, false}, {true, false, 0, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.offered << " " << row.answered << " " << row.choice);
    sink_.Clear();
    AllowSaving(row.offered);
    provider_->put_Choice(1);  // an earlier answer never counts for this request
    sink_.answer = [&row](SVNAuthProviderAsk, ISVNAuthProvider* p) {
      if (row.answered) p->put_Choice(row.choice);
    };
    // The realm names the server; a new one per row, so that no earlier answer is kept for it.
    const std::string realm = "https://127.0.0.1:" + std::to_string(8443 + (&row - rows));
    void* creds = reinterpret_cast<void*>(0x1);
    svn_auth_iterstate_t* state = nullptr;
    svn_error_t* error = svn_auth_first_credentials(&creds, &state, SVN_AUTH_CRED_SSL_SERVER_TRUST, realm.c_str(),
                                                    baton_, pool_.get());
    ASSERT_EQ(error, nullptr);
    auto* trust = static_cast<svn_auth_cred_ssl_server_trust_t*>(creds);
    EXPECT_EQ(trust != nullptr, row.accepted);
    if (trust) {
      EXPECT_EQ(trust->accepted_failures, failures);
      EXPECT_EQ(!!trust->may_save, row.saves);
    }
    ASSERT_EQ(sink_.Requests().size(), 1u);
    const Request asked = sink_.Requests()[0];
    EXPECT_EQ(asked.ask, SVNAuthProviderAskSslServerTrust);
    EXPECT_EQ(asked.maySave, row.offered ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(asked.realm, Question(realm) + (row.offered ? "\"Cansel\"-Reject, accept \"Yes\"-temporarily or accept "
                                                          "\"No\"-permanently? "
                                                        : "\"Cansel\"-Reject or accept \"Ok\"-temporarily? "));
  }
}

TEST_F(Prompts, QuestionLinesFollowTheirOwnOrder) {
  svn_auth_ssl_server_cert_info_t empty = {};
  struct Row {
    const char* realm;
    apr_uint32_t failures;
    const svn_auth_ssl_server_cert_info_t* info;
    std::string expected;
  };
  const std::string noInfo =
      "Certificate information:\n - Hostname: \n - Valid: from  until \n - Issuer: \n - Fingerprint: \n";
  const Row rows[] = {
      {nullptr, 0, &empty, "Error validating server certificate for :\n" + noInfo},
      {"r", SVN_AUTH_SSL_OTHER | SVN_AUTH_SSL_EXPIRED | 0x100, nullptr,
       "Error validating server certificate for r:\n - The certificate has expired.\n"
       " - The certificate has an unknown error.\n" + noInfo},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(tarvik::ServerTrustQuestion(row.realm, row.failures, row.info, FALSE),
              row.expected + "\"Cansel\"-Reject or accept \"Ok\"-temporarily? ");
  }
}

// A cookie the table does not know: every prompt fails before asking anybody.
TEST_F(Prompts, AProviderTheTableDoesNotKnow) {
  DWORD unknown = 0x7ffffff0;
  void* baton = &unknown;
  apr_pool_t* pool = pool_.get();
  svn_auth_ssl_server_cert_info_t info = CertInfo();
  void* sentinel = reinterpret_cast<void*>(0x1);
  void* cred = sentinel;
  svn_error_t* errors[] = {
      tarvik::SimplePromptCallback(reinterpret_cast<svn_auth_cred_simple_t**>(&cred), baton, kRealm, "alice", TRUE,
                                   pool),
      tarvik::UsernamePromptCallback(reinterpret_cast<svn_auth_cred_username_t**>(&cred), baton, kRealm, TRUE, pool),
      tarvik::ServerTrustPromptCallback(reinterpret_cast<svn_auth_cred_ssl_server_trust_t**>(&cred), baton, kRealm,
                                        15, &info, TRUE, pool),
      tarvik::ClientCertPromptCallback(reinterpret_cast<svn_auth_cred_ssl_client_cert_t**>(&cred), baton, kRealm,
                                       TRUE, pool),
      tarvik::ClientCertPasswordPromptCallback(reinterpret_cast<svn_auth_cred_ssl_client_cert_pw_t**>(&cred), baton,
                                               kRealm, TRUE, pool),
  };
  for (svn_error_t* error : errors) {
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->apr_err, 200015);
    EXPECT_STREQ(error->message, "Error working with GIT");
    EXPECT_EQ(error->child, nullptr);
    svn_error_clear(error);
  }
  EXPECT_EQ(cred, sentinel);
  EXPECT_TRUE(sink_.Requests().empty());
}

// Every provider lives in the process's multithreaded apartment, its class being free-threaded.
// A prompt asked on a thread of that apartment raises the event right there; one asked on a thread
// of a single-threaded apartment reaches the provider through the table as a proxy, and the event
// is raised, and the sinks called, on a thread of the multithreaded apartment. A host sink
// connected from a single-threaded apartment of its own is called wherever the event is raised.
TEST_F(Prompts, SinksRunWhereTheProvidersApartmentRaisesTheEvent) {
  AuthSink host;
  host.source = Identity(provider_);
  host.answer = Answering("alice", "secret");
  DWORD advise = 0;
  StaThread sinkThread([&] { ASSERT_EQ(PointOf(provider_)->Advise(&host, &advise), S_OK); },
                       [&] { EXPECT_EQ(PointOf(provider_)->Unadvise(advise), S_OK); });
  for (bool askFromSta : {false, true}) {
    SCOPED_TRACE(askFromSta ? "asked from a single-threaded apartment" : "asked from the multithreaded one");
    host.Clear();
    // The answers of the row before are no defaults for this one.
    svn_auth_set_parameter(baton_, SVN_AUTH_PARAM_DEFAULT_USERNAME, nullptr);
    svn_auth_set_parameter(baton_, SVN_AUTH_PARAM_DEFAULT_PASSWORD, nullptr);
    const std::string realm = askFromSta ? "asked from an STA" : "asked from the MTA";
    DWORD asking = 0;
    std::thread other([&] {
      ASSERT_EQ(CoInitializeEx(nullptr, askFromSta ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED), S_OK);
      asking = GetCurrentThreadId();
      tarvik::AprPool pool = tarvik::MakeRootPool();
      void* creds = nullptr;
      svn_auth_iterstate_t* state = nullptr;
      ASSERT_EQ(svn_auth_first_credentials(&creds, &state, SVN_AUTH_CRED_SIMPLE, realm.c_str(), baton_, pool.get()),
                nullptr);
      void* next = nullptr;
      ASSERT_EQ(svn_auth_next_credentials(&next, state, pool.get()), nullptr);
      auto* cred = static_cast<svn_auth_cred_simple_t*>(next);
      ASSERT_NE(cred, nullptr);
      EXPECT_STREQ(cred->username, "alice");
      EXPECT_STREQ(cred->password, "secret");
      CoUninitialize();
    });
    other.join();
    const auto requests = host.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const Request& request : requests) {
      EXPECT_EQ(request.apartment, APTTYPE_MTA);
      EXPECT_NE(request.thread, sinkThread.id());
      EXPECT_EQ(request.thread == asking, !askFromSta);
      EXPECT_TRUE(request.providerIsSource);  // the provider itself, whichever way the call came
      EXPECT_EQ(request.realm, realm);
    }
  }
}

}  // namespace
}  // namespace auth_test
