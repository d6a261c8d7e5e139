// The server-certificate question of the built-in prompts: a message box with no owner.
#include <gtest/gtest.h>

#include <string>

#include "login_view.h"
#include "prompt_fixture.h"

using namespace prompt_test;
using namespace testing_support;

namespace {

class TrustBox : public PromptTest {
 protected:
  void SetUp() override {
    SharedXSession();
    PromptTest::SetUp();
  }
};

struct Row {
  bool maySave;
  const char* keys;  // nullptr: the close box
  LONG choice;
};

TEST_F(TrustBox, TheAnswerBecomesTheChoice) {
  // With may-save the box asks Yes (this time), No (for good) or Cancel; without, OK or Cancel.
  const Row rows[] = {
      {true, "Return", 1}, {true, "Tab Return", 2}, {true, "Escape", 0}, {true, nullptr, 0},
      {false, "Return", 1}, {false, "Tab Return", 0}, {false, "Escape", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.maySave) + " " + (r.keys ? r.keys : "close box"));
    Request(u"Error validating server certificate for 'https://127.0.0.1:443':\n"
            u" - The certificate is not issued by a trusted authority.\n",
            r.maySave);
    ASSERT_EQ(S_OK, provider_->put_Choice(7));
    auto asked = AskAsync(SVNAuthProviderAskSslServerTrust);
    XWindow box = WaitForWindow("Warning!");
    SaveScreen(std::string("trust-box-") + (r.maySave ? "yes-no-cancel" : "ok-cancel"));
    FocusWindow(box);
    if (r.keys)
      PressKeys(r.keys);
    else
      PressCloseBox(box);
    asked.get();
    Answers a = Read();
    EXPECT_EQ(r.choice, a.choice);
    EXPECT_EQ(r.maySave ? VARIANT_TRUE : VARIANT_FALSE, a.maySave);
    EXPECT_TRUE(WaitForNoWindow("Warning!"));
  }
}

TEST_F(TrustBox, KindsOutsideTheTableChangeNothing) {
  Put(&ISVNAuthProvider::put_DefUserName, u"alice");
  Request(u"realm", true);
  ASSERT_EQ(S_OK, provider_->put_Choice(7));
  for (int kind : {0, 7}) {
    AskAsync(static_cast<SVNAuthProviderAsk>(kind)).get();
    Answers a = Read();
    EXPECT_EQ(u"alice", a.userName);
    EXPECT_TRUE(a.passwordNull);
    EXPECT_TRUE(a.certFileNull);
    EXPECT_EQ(VARIANT_TRUE, a.maySave);
    EXPECT_EQ(7, a.choice);
  }
}

}  // namespace
