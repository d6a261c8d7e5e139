// Logins through the client against real servers, answered by a host's sink on the client's
// provider: svnserve with a password file, and httpd over https with a self-signed certificate
// and a required client certificate. What is asked, in which order and on which thread; wrong
// answers and the retry limit; cached credentials; and what the configuration directory keeps.
#include <gtest/gtest.h>

#include <atl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "auth_test_util.h"
#include "client_test_util.h"
#include "rilo_fixture.h"
#include "support/svn_fixtures.h"

namespace auth_test {
namespace {

namespace ts = testing_support;
namespace fs = std::filesystem;

constexpr char kUser[] = "alice";
constexpr char kPassword[] = "s3cret pass";
constexpr char kPassphrase[] = "client pass phrase";

using Asks = std::vector<SVNAuthProviderAsk>;
constexpr SVNAuthProviderAsk kPasswordOnly = SVNAuthProviderAskPassword;
constexpr SVNAuthProviderAsk kBoth = SVNAuthProviderAskUserAndPassword;

// Every file under dir that holds text.
std::vector<std::string> FilesHolding(const std::string& dir, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (content.str().find(text) != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

// A client of its own configuration directory, its provider, and a host sink connected to it.
struct HostClient {
  CComPtr<ISVNClient6> client;
  CComPtr<ISVNAuthProvider> provider;
  AuthSink* sink = nullptr;
  DWORD advise = 0;

  // Options are set before the start-up, which makes the provider.
  void Open(const std::string& configDir, AuthSink* hostSink,
            const std::vector<std::pair<SvnClientOption, CComVariant>>& options = {}) {
    client = client_test::NewClient();
    ASSERT_TRUE(client);
    ASSERT_EQ(client->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(configDir))), S_OK);
    for (const auto& [option, value] : options) ASSERT_EQ(client->SetOption(option, value), S_OK);
    LONG cookie = 0;
    ASSERT_EQ(client->SetupAuth(0, &cookie), S_OK);
    // A host finds the provider through the manager, and gives the count it took back at once.
    CComPtr<ISVNAuthManager> manager = Manager();
    ASSERT_EQ(manager->RetrieveAuthProvider(cookie, &provider), S_OK);
    ASSERT_EQ(manager->ReleaseAuthProvider(cookie), S_OK);
    sink = hostSink;
    sink->source = Identity(provider);
    ASSERT_EQ(PointOf(provider)->Advise(sink, &advise), S_OK);
    EXPECT_EQ(advise, 2u);  // after the manager
  }
  void Close() {
    if (provider) {
      EXPECT_EQ(PointOf(provider)->Unadvise(advise), S_OK);
    }
    provider.Release();
    client.Release();
  }

  HRESULT Status(const std::string& path, LONG* count = nullptr) {
    CComPtr<ISVNWcStatusInfo> info;
    HRESULT hr = client->GetStatus(Bstr(path), VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_TRUE,
                                   VARIANT_FALSE, VARIANT_FALSE, &info);
    if (SUCCEEDED(hr) && count) {
      CComPtr<IStringVector> files;
      info->get_Files(&files);
      files->get_Count(count);
    }
    return hr;
  }
};

// A repository with two files, served by a server of the test's kind, and a working copy the
// command line checked out, with one change made in the repository after it.
class Logins : public rilo_test::RegisteredRilo {
 protected:
  void SetUp() override {
    RegisteredRilo::SetUp();
    cli_.SetCredentials(kUser, kPassword);
    repo_ = std::make_unique<ts::SvnRepository>(cli_);
    repo_->Import({{"a.txt", "a\n"}, {"dir/b.txt", "b\n"}});
  }
  // Once the server runs.
  void CheckOut(const std::string& url) {
    wc_ = std::make_unique<ts::SvnWorkingCopy>(cli_, url);
    repo_->Put("a.txt", "changed\n");
  }
  void TearDown() override {
    host_.Close();
    wc_.reset();
    server_.reset();
    repo_.reset();
    RegisteredRilo::TearDown();
  }

  // What `svn status -u` lists for the working copy.
  size_t CommandLineCount() {
    ts::StatusOptions options;
    options.show_updates = true;
    options.no_ignore = false;
    return wc_->StatusXml(options).size();
  }

  ts::SvnConfigDir cli_;
  ts::TempDir clientConfig_{"client-config"};  // left to the client: its default configuration
  std::unique_ptr<ts::SvnRepository> repo_;
  std::shared_ptr<void> server_;  // the one the test starts; goes before the repository
  std::unique_ptr<ts::SvnWorkingCopy> wc_;
  AuthSink sink_;
  HostClient host_;
};

class SvnServeLogins : public Logins {
 protected:
  void SetUp() override {
    Logins::SetUp();
    auto server = std::make_shared<ts::SvnServe>(*repo_, std::vector<ts::SvnUser>{{kUser, kPassword}});
    url_ = server->url();
    server_ = server;
    CheckOut(url_);
  }

  std::string url_;
};

// Subversion first asks for the password of the account's own name, then, that failing, for both.
TEST_F(SvnServeLogins, AHostSinkAnswersAndThePasswordStaysOffTheDisk) {
  sink_.answer = Answering(kUser, kPassword);
  host_.Open(clientConfig_.path(), &sink_);
  LONG count = 0;
  ASSERT_EQ(host_.Status(wc_->path(), &count), S_OK) << client_test::TakeError().description;
  EXPECT_EQ(static_cast<size_t>(count), CommandLineCount());
  EXPECT_EQ(sink_.Asks(), (Asks{kPasswordOnly, kBoth}));
  for (const Request& request : sink_.Requests()) {
    EXPECT_EQ(request.realm, "<" + url_.substr(0, url_.rfind('/')) + "> fixture-realm");
    EXPECT_EQ(request.maySave, VARIANT_TRUE);
    EXPECT_TRUE(request.providerIsSource);
  }
  // The baton keeps the answer for the next operation.
  ASSERT_EQ(host_.Status(wc_->path()), S_OK);
  EXPECT_EQ(sink_.Asks().size(), 2u);
  // The default configuration asks before it stores a password in the clear, and nobody can say
  // yes: the user name is kept, the password nowhere.
  EXPECT_FALSE(FilesHolding(clientConfig_.path(), kUser).empty());
  EXPECT_EQ(FilesHolding(clientConfig_.path(), kPassword), std::vector<std::string>{});
}

TEST_F(SvnServeLogins, AKnownUserNameIsOnlyAskedForItsPassword) {
  sink_.answer = Answering("someone else", kPassword);
  host_.Open(clientConfig_.path(), &sink_, {{SvnClientOptionDefUserName, CComVariant(Bstr(kUser))}});
  ASSERT_EQ(host_.Status(wc_->path()), S_OK) << client_test::TakeError().description;
  ASSERT_EQ(sink_.Asks(), Asks{kPasswordOnly});
  EXPECT_EQ(sink_.Requests()[0].userName, kUser);
}

// The first answer and the two retries of the limit, then Subversion's own error.
TEST_F(SvnServeLogins, AWrongPasswordEndsWithTheRetryLimit) {
  sink_.answer = Answering(kUser, "wrong");
  host_.Open(clientConfig_.path(), &sink_);
  EXPECT_EQ(host_.Status(wc_->path()), DISP_E_EXCEPTION);
  client_test::ErrorText error = client_test::TakeError();
  EXPECT_NE(error.description.find("Password incorrect"), std::string::npos) << error.description;
  EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
  EXPECT_EQ(sink_.Asks(), (Asks{kPasswordOnly, kBoth, kBoth}));
}

// Stored only where the configuration says yes; then a new provider logs in without asking, unless
// it is told to ask every time.
TEST_F(SvnServeLogins, CachedCredentialsWhereTheConfigurationAllowsThem) {
  ts::SvnConfigDir config;
  config.SetServers("global", "store-plaintext-passwords", "yes");
  sink_.answer = Answering(kUser, kPassword);
  host_.Open(config.path(), &sink_);
  ASSERT_EQ(host_.Status(wc_->path()), S_OK) << client_test::TakeError().description;
  EXPECT_FALSE(FilesHolding(config.path(), kPassword).empty());
  host_.Close();

  struct Row {
    const char* name;
    bool interactiveOnly;
    Asks asks;
  };
  // Asking every time, Subversion still offers the cached name, and asks for its password.
  const Row rows[] = {{"from the cache", false, {}}, {"interactive only", true, {kPasswordOnly}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sink_.Clear();
    host_.Open(config.path(), &sink_, {{SvnClientOptionAuthInteractiveOnly, CComVariant(row.interactiveOnly)}});
    ASSERT_EQ(host_.Status(wc_->path()), S_OK) << client_test::TakeError().description;
    EXPECT_EQ(sink_.Asks(), row.asks);
    host_.Close();
  }
}

TEST_F(SvnServeLogins, ACachedUserNameAsksForThePasswordAlone) {
  sink_.answer = Answering(kUser, kPassword);
  host_.Open(clientConfig_.path(), &sink_);
  ASSERT_EQ(host_.Status(wc_->path()), S_OK) << client_test::TakeError().description;
  host_.Close();
  sink_.Clear();
  host_.Open(clientConfig_.path(), &sink_);
  ASSERT_EQ(host_.Status(wc_->path()), S_OK) << client_test::TakeError().description;
  ASSERT_EQ(sink_.Asks(), Asks{kPasswordOnly});
  EXPECT_EQ(sink_.Requests()[0].userName, kUser);
}

TEST_F(SvnServeLogins, NonInteractiveNeverAsks) {
  sink_.answer = Answering(kUser, kPassword);
  host_.Open(clientConfig_.path(), &sink_, {{SvnClientOptionAuthNonInteractive, CComVariant(true)}});
  EXPECT_EQ(host_.Status(wc_->path()), DISP_E_EXCEPTION);
  EXPECT_FALSE(client_test::TakeError().description.empty());
  EXPECT_TRUE(sink_.Asks().empty());
}

// The provider lives in the multithreaded apartment. An operation on a thread of that apartment
// raises the prompts on its own thread; one on a thread of a single-threaded apartment raises them
// on a thread of the multithreaded apartment. The host's sink, connected from a thread of its own
// apartment, is called there.
TEST_F(SvnServeLogins, AHostSinkOfAnotherApartmentIsCalledWhereTheEventIsRaised) {
  for (bool operationInSta : {false, true}) {
    SCOPED_TRACE(operationInSta ? "operation in a single-threaded apartment" : "operation in the multithreaded one");
    AuthSink sink;
    sink.answer = Answering(kUser, kPassword);
    CComPtr<ISVNClient6> client = client_test::NewClient();
    ASSERT_EQ(client->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(clientConfig_.path()))), S_OK);
    ASSERT_EQ(client->SetOption(SvnClientOptionDefUserName, CComVariant(Bstr(kUser))), S_OK);
    LONG cookie = 0;
    ASSERT_EQ(client->SetupAuth(0, &cookie), S_OK);
    CComPtr<ISVNAuthProvider> provider;
    CComPtr<ISVNAuthManager> manager = Manager();
    ASSERT_EQ(manager->RetrieveAuthProvider(cookie, &provider), S_OK);
    ASSERT_EQ(manager->ReleaseAuthProvider(cookie), S_OK);
    sink.source = Identity(provider);
    DWORD advise = 0;
    StaThread sinkThread([&] { ASSERT_EQ(PointOf(provider)->Advise(&sink, &advise), S_OK); },
                         [&] { EXPECT_EQ(PointOf(provider)->Unadvise(advise), S_OK); });

    DWORD operationThread = 0;
    std::thread operation([&] {
      ASSERT_EQ(CoInitializeEx(nullptr, operationInSta ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED), S_OK);
      operationThread = GetCurrentThreadId();
      CComPtr<ISVNWcStatusInfo> info;
      EXPECT_EQ(client->GetStatus(Bstr(wc_->path()), VARIANT_TRUE, CComBSTR(u"HEAD"), VARIANT_TRUE, VARIANT_TRUE,
                                  VARIANT_FALSE, VARIANT_FALSE, &info),
                S_OK)
          << client_test::TakeError().description;
      info.Release();
      CoUninitialize();
    });
    operation.join();
    const auto requests = sink.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].ask, kPasswordOnly);
    EXPECT_EQ(requests[0].apartment, APTTYPE_MTA);
    EXPECT_NE(requests[0].thread, sinkThread.id());
    EXPECT_EQ(requests[0].thread == operationThread, !operationInSta);
    EXPECT_TRUE(requests[0].providerIsSource);
  }
}

// https with a self-signed server certificate, a client certificate with a passphrase, and Basic
// authentication: every question a host answers.
class HttpsLogins : public Logins {
 protected:
  void SetUp() override {
    Logins::SetUp();
    auto server = std::make_shared<ts::HttpdDav>(*repo_, std::vector<ts::SvnUser>{{kUser, kPassword}},
                                                 "dav realm", kPassphrase);
    certificate_ = server->client_certificate_path();
    server_ = server;
    cli_.SetServers("global", "ssl-authority-files", server->certificate_path());
    cli_.SetServers("global", "ssl-client-cert-file", certificate_);
    cli_.SetServers("global", "ssl-client-cert-password", kPassphrase);
    CheckOut(server->url());
  }

  // Trusts the server once, names the certificate file and answers with the given passphrase.
  void AnswerWith(const std::string& passphrase) {
    sink_.answer = [certificate = certificate_, passphrase](SVNAuthProviderAsk ask, ISVNAuthProvider* p) {
      Answering(kUser, kPassword)(ask, p);
      if (ask == SVNAuthProviderAskSslClientCert) p->put_CertFileName(Bstr(certificate));
      if (ask == SVNAuthProviderAskSslClientCertPw) p->put_DefPassword(Bstr(passphrase));
    };
  }

  std::string certificate_;  // the client certificate's file
};

TEST_F(HttpsLogins, EveryQuestionAnsweredByAHostSink) {
  AnswerWith(kPassphrase);
  host_.Open(clientConfig_.path(), &sink_);
  LONG count = 0;
  ASSERT_EQ(host_.Status(wc_->path(), &count), S_OK) << client_test::TakeError().description;
  EXPECT_EQ(static_cast<size_t>(count), CommandLineCount());
  const auto requests = sink_.Requests();
  ASSERT_FALSE(requests.empty());
  // The server's certificate comes first: issued by nobody the client trusts, for the right host.
  EXPECT_EQ(requests[0].ask, SVNAuthProviderAskSslServerTrust);
  const std::string& question = requests[0].realm;
  EXPECT_EQ(question.rfind("Error validating server certificate for https://127.0.0.1:", 0), 0u) << question;
  EXPECT_NE(question.find(" - The certificate is not issued by a trusted authority."), std::string::npos);
  EXPECT_EQ(question.find(" - The certificate hostname does not match."), std::string::npos);
  EXPECT_NE(question.find(" - Hostname: 127.0.0.1\n"), std::string::npos);
  EXPECT_NE(question.find("\"Cansel\"-Reject, accept \"Yes\"-temporarily or accept \"No\"-permanently? "),
            std::string::npos);
  Asks asks = sink_.Asks();
  EXPECT_EQ(std::count(asks.begin(), asks.end(), SVNAuthProviderAskSslClientCert), 1);
  EXPECT_EQ(std::count(asks.begin(), asks.end(), SVNAuthProviderAskSslClientCertPw), 1);
  EXPECT_EQ(asks.back(), kBoth);
  // Neither the password nor the passphrase went to disk.
  EXPECT_EQ(FilesHolding(clientConfig_.path(), kPassword), std::vector<std::string>{});
  EXPECT_EQ(FilesHolding(clientConfig_.path(), kPassphrase), std::vector<std::string>{});
}

TEST_F(HttpsLogins, ARejectedServerCertificateEndsTheOperation) {
  sink_.answer = [](SVNAuthProviderAsk, ISVNAuthProvider*) {};
  host_.Open(clientConfig_.path(), &sink_);
  EXPECT_EQ(host_.Status(wc_->path()), DISP_E_EXCEPTION);
  EXPECT_NE(client_test::TakeError().description.find("certificate"), std::string::npos);
  EXPECT_EQ(sink_.Asks(), Asks{SVNAuthProviderAskSslServerTrust});
}

// The certificate's passphrase is tried once, in the handshake; a wrong one ends the connection.
TEST_F(HttpsLogins, AWrongPassphraseEndsTheOperation) {
  AnswerWith("not the passphrase");
  host_.Open(clientConfig_.path(), &sink_);
  EXPECT_EQ(host_.Status(wc_->path()), DISP_E_EXCEPTION);
  EXPECT_NE(client_test::TakeError().description.find("SSL"), std::string::npos);
  EXPECT_EQ(sink_.Asks(), (Asks{SVNAuthProviderAskSslServerTrust, SVNAuthProviderAskSslClientCert,
                                SVNAuthProviderAskSslClientCertPw}));
}

}  // namespace
}  // namespace auth_test
