// The login dialog of the built-in prompts, for each kind of request, answered by a person.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "login_view.h"
#include "prompt_fixture.h"
#include "support/temp_dir.h"

using namespace prompt_test;
using namespace testing_support;

namespace {

class LoginDialog : public PromptTest {
 protected:
  void SetUp() override {
    SharedXSession();
    PromptTest::SetUp();
  }

  // A request as the callbacks make it, with answers already in the provider.
  void Prefill(bool maySave = false) {
    Put(&ISVNAuthProvider::put_DefUserName, u"alice");
    Put(&ISVNAuthProvider::put_DefPassword, u"old");
    Put(&ISVNAuthProvider::put_CertFileName, nullptr);
    Request(u"<svn://127.0.0.1:3690> Fixture", maySave);
  }
};

struct Kind {
  SVNAuthProviderAsk ask;
  const char* caption;
  bool loginRow, passwordRow, fileRow;
  bool loginEditable;
};

const Kind kKinds[] = {
    {SVNAuthProviderAskUser, "Please type your login (username)", true, false, false, true},
    {SVNAuthProviderAskPassword, "Please type your password", true, true, false, false},
    {SVNAuthProviderAskUserAndPassword, "Please type user name (login) and password", true, true, false, true},
    {SVNAuthProviderAskSslClientCert, "Please enter your Sertificate file name.", false, false, true, true},
    {SVNAuthProviderAskSslClientCertPw, "Please enter Passphrase.", false, true, false, true},
};

TEST_F(LoginDialog, EachKindShowsItsRowsAndStoresWhatIsTyped) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.caption);
    Prefill();
    auto asked = AskAsync(k.ask);
    XWindow window = WaitForWindow(k.caption);
    FocusWindow(window);
    SaveScreen("login-kind-" + std::to_string(k.ask));
    LoginView view(window);
    bool fileRow = view.Editable(kFileOnly);
    EXPECT_EQ(k.fileRow, fileRow);
    EXPECT_EQ(k.fileRow, view.Shows(kBrowseButton));
    EXPECT_EQ(k.loginRow, !fileRow && view.Shows(kLoginEdit));
    EXPECT_EQ(k.passwordRow, view.Shows(kPasswordEdit));
    EXPECT_EQ(k.passwordRow, view.Shows(kPasswordLabel));
    EXPECT_TRUE(view.Shows(kRealmEdit));
    EXPECT_FALSE(view.Editable(kRealmEdit));
    EXPECT_TRUE(view.Shows(kMaySaveBox));
    if (k.loginRow) {
      EXPECT_EQ(k.loginEditable, view.Editable(kLoginEdit));
    }

    // Typing where each kind shows an edit; the read-only user name of kind 2 takes nothing.
    if (k.loginRow) TypeInto(window, kLoginEdit, "bob");
    if (k.passwordRow) TypeInto(window, kPasswordEdit, "typed pw");
    if (k.fileRow) TypeInto(window, kFileEdit, "C:\\certs\\me.p12");
    Click(window, kOkButton);
    asked.get();

    Answers a = Read();
    bool userAsked = k.ask == SVNAuthProviderAskUser || k.ask == SVNAuthProviderAskUserAndPassword;
    bool passwordAsked = k.passwordRow;
    EXPECT_EQ(userAsked ? u"bob" : u"alice", a.userName);
    EXPECT_EQ(passwordAsked ? u"typed pw" : u"old", a.password);
    if (k.fileRow) {
      EXPECT_EQ(u"C:/certs/me.p12", a.certFile);
    } else {
      EXPECT_TRUE(a.certFileNull);
    }
    EXPECT_EQ(VARIANT_FALSE, a.maySave);
  }
}

TEST_F(LoginDialog, CancelStoresWhatTheDialogWasGiven) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.caption);
    Prefill(true);
    auto asked = AskAsync(k.ask);
    XWindow window = WaitForWindow(k.caption);
    FocusWindow(window);
    if (k.loginRow) TypeInto(window, kLoginEdit, "bob");
    if (k.passwordRow) TypeInto(window, kPasswordEdit, "typed pw");
    if (k.fileRow) TypeInto(window, kFileEdit, "/x.p12");
    Click(window, kMaySaveBox);  // unticked, but never read
    Click(window, kCancelButton);
    asked.get();

    Answers a = Read();
    bool prefilled = k.ask <= SVNAuthProviderAskUserAndPassword;
    EXPECT_EQ(u"alice", a.userName);
    // Kinds 5 and 6 start from empty strings, and store them.
    if (k.ask == SVNAuthProviderAskSslClientCertPw) {
      EXPECT_EQ(u"", a.password);
      EXPECT_FALSE(a.passwordNull);
    } else {
      EXPECT_EQ(u"old", a.password);
    }
    if (k.ask == SVNAuthProviderAskSslClientCert) {
      EXPECT_EQ(u"", a.certFile);
      EXPECT_FALSE(a.certFileNull);
    }
    EXPECT_EQ(VARIANT_TRUE, a.maySave) << prefilled;
  }
}

TEST_F(LoginDialog, TheMaySaveBoxShowsAndSetsTheRequestsFlag) {
  struct Row {
    bool requested, click;
    VARIANT_BOOL expected;
  };
  for (Row r : {Row{true, false, VARIANT_TRUE}, Row{true, true, VARIANT_FALSE}, Row{false, true, VARIANT_TRUE},
                Row{false, false, VARIANT_FALSE}}) {
    SCOPED_TRACE(std::to_string(r.requested) + std::to_string(r.click));
    Prefill(r.requested);
    auto asked = AskAsync(SVNAuthProviderAskUser);
    XWindow window = WaitForWindow(kKinds[0].caption);
    FocusWindow(window);
    if (r.click) Click(window, kMaySaveBox);
    Click(window, kOkButton);
    asked.get();
    EXPECT_EQ(r.expected, Read().maySave);
  }
}

// The realm line is read back the way a person would: copied from its edit into the user name.
TEST_F(LoginDialog, TheRealmLineIsTheRealmAndTheCookie) {
  for (const char16_t* realm : {u"<svn://127.0.0.1:3690> Fixture", u""}) {
    Prefill();
    Put(&ISVNAuthProvider::put_RealM, realm);
    auto asked = AskAsync(SVNAuthProviderAskUser);
    XWindow window = WaitForWindow(kKinds[0].caption);
    FocusWindow(window);
    Click(window, kRealmEdit);
    PressKeys("ctrl+a ctrl+c");
    Click(window, kLoginEdit);
    PressKeys("ctrl+a ctrl+v");
    Click(window, kOkButton);
    asked.get();
    std::string suffix = " -=" + std::to_string(cookie_) + "=-";
    std::u16string expected = std::u16string(realm) + std::u16string(suffix.begin(), suffix.end());
    EXPECT_EQ(expected, Read().userName);
  }
}

TEST_F(LoginDialog, TheBrowseButtonFillsTheFileRow) {
  testing_support::TempDir dir("tarvik-cert");
  std::string path = dir.path() + "/client.p12";
  std::ofstream(path) << "pkcs12";
  Prefill();
  auto asked = AskAsync(SVNAuthProviderAskSslClientCert);
  XWindow window = WaitForWindow(kKinds[3].caption);
  FocusWindow(window);
  Click(window, kBrowseButton);
  WaitForWindow("Please select Sertificate file name.");
  SaveScreen("login-kind-5-browse");
  ASSERT_TRUE(ChooseInFileChooser("Please select Sertificate file name.", path));
  FocusWindow(window);
  Click(window, kOkButton);
  asked.get();
  EXPECT_EQ(std::u16string(path.begin(), path.end()), Read().certFile);
}

TEST_F(LoginDialog, PromptsOfTwoThreadsAreAnsweredApart) {
  CComPtr<ISVNAuthProvider> second;
  LONG secondCookie = 0;
  ASSERT_EQ(S_OK, manager_->CreateAuthProvider(&second, &secondCookie));
  Prefill();
  auto user = AskAsync(SVNAuthProviderAskUser);
  auto passphrase = AskAsync(SVNAuthProviderAskSslClientCertPw, second);
  XWindow userWindow = WaitForWindow(kKinds[0].caption);
  XWindow passphraseWindow = WaitForWindow(kKinds[4].caption);
  SaveScreen("login-two-threads");
  FocusWindow(passphraseWindow);
  TypeInto(passphraseWindow, kPasswordEdit, "phrase");
  Click(passphraseWindow, kOkButton);
  passphrase.get();
  EXPECT_EQ(std::future_status::timeout, user.wait_for(std::chrono::milliseconds(100)));
  FocusWindow(userWindow);
  TypeInto(userWindow, kLoginEdit, "carol");
  Click(userWindow, kOkButton);
  user.get();

  EXPECT_EQ(u"carol", Read().userName);
  CComBSTR secondPassword;
  second->get_DefPassword(&secondPassword);
  EXPECT_EQ(std::u16string(u"phrase"), std::u16string(secondPassword, secondPassword.Length()));
  manager_->ReleaseAuthProvider(secondCookie);
}

}  // namespace
