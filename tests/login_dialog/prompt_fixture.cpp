#include "prompt_fixture.h"

#include "support/x_session.h"

namespace prompt_test {
namespace {

void ReadText(ISVNAuthProvider* provider, HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*get)(BSTR*),
              std::u16string* text, bool* isNull) {
  CComBSTR value;
  EXPECT_EQ(S_OK, (provider->*get)(&value));
  *isNull = !value;
  *text = value ? std::u16string(value, value.Length()) : std::u16string();
}

}  // namespace

void PromptTest::SetUp() {
  RegisteredRilo::SetUp();
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SVNAuthManager, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNAuthManager,
                                   reinterpret_cast<void**>(&manager_)));
  ASSERT_EQ(S_OK, manager_->CreateAuthProvider(&provider_, &cookie_));
}

void PromptTest::TearDown() {
  if (manager_ && cookie_) manager_->ReleaseAuthProvider(cookie_);
  provider_.Release();
  manager_.Release();
  RegisteredRilo::TearDown();
}

void PromptTest::Request(const char16_t* realm, bool maySave) {
  Put(&ISVNAuthProvider::put_RealM, realm);
  ASSERT_EQ(S_OK, provider_->put_MaySave(maySave ? VARIANT_TRUE : VARIANT_FALSE));
}

void PromptTest::Put(HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*put)(BSTR), const char16_t* value) {
  CComBSTR text(value);
  ASSERT_EQ(S_OK, (provider_.p->*put)(value ? text.m_str : nullptr));
}

PendingPrompt::~PendingPrompt() {
  while (done_.valid() && done_.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
    testing_support::CloseEveryWindow();
}

PendingPrompt PromptTest::AskAsync(SVNAuthProviderAsk kind, ISVNAuthProvider* provider) {
  if (!provider) provider = provider_;
  return PendingPrompt(std::async(std::launch::async, [provider, kind] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    provider->FireAskEvent(kind, provider);
    CoUninitialize();
  }));
}

Answers PromptTest::Read() {
  Answers a;
  ReadText(provider_, &ISVNAuthProvider::get_DefUserName, &a.userName, &a.userNameNull);
  ReadText(provider_, &ISVNAuthProvider::get_DefPassword, &a.password, &a.passwordNull);
  ReadText(provider_, &ISVNAuthProvider::get_CertFileName, &a.certFile, &a.certFileNull);
  EXPECT_EQ(S_OK, provider_->get_MaySave(&a.maySave));
  EXPECT_EQ(S_OK, provider_->get_Choice(&a.choice));
  return a;
}

}  // namespace prompt_test
