// Without a display the built-in prompts answer at once: every dialog counts as cancelled and
// every server certificate is rejected.
#include <gtest/gtest.h>

#include "prompt_fixture.h"

using namespace prompt_test;

namespace {

class NoDisplay : public PromptTest {};

TEST_F(NoDisplay, PromptsStoreWhatTheDialogWasGivenAndTrustIsRejected) {
  struct Row {
    SVNAuthProviderAsk ask;
    std::u16string userName, password, certFile;
  };
  const Row rows[] = {
      {SVNAuthProviderAskUser, u"alice", u"old", u"keep"},
      {SVNAuthProviderAskPassword, u"alice", u"old", u"keep"},
      {SVNAuthProviderAskUserAndPassword, u"alice", u"old", u"keep"},
      {SVNAuthProviderAskSslClientCert, u"alice", u"old", u""},
      {SVNAuthProviderAskSslClientCertPw, u"alice", u"", u"keep"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ask);
    Put(&ISVNAuthProvider::put_DefUserName, u"alice");
    Put(&ISVNAuthProvider::put_DefPassword, u"old");
    Put(&ISVNAuthProvider::put_CertFileName, u"keep");
    Request(u"realm", true);
    AskAsync(r.ask).get();
    Answers a = Read();
    EXPECT_EQ(r.userName, a.userName);
    EXPECT_EQ(r.password, a.password);
    EXPECT_EQ(r.certFile, a.certFile);
    EXPECT_EQ(VARIANT_TRUE, a.maySave);
  }
  for (bool maySave : {true, false}) {
    Request(u"question", maySave);
    ASSERT_EQ(S_OK, provider_->put_Choice(1));
    AskAsync(SVNAuthProviderAskSslServerTrust).get();
    EXPECT_EQ(0, Read().choice);
  }
}

}  // namespace
