// A provider made by the authentication manager, its request set up as the prompt callbacks set
// it, and the built-in prompts raised on a thread of their own.
#pragma once

#include <atl.h>

#include <future>
#include <string>

#include "TarvikSvn.h"
#include "rilo_fixture.h"

namespace prompt_test {

// NULL for a property that holds none.
struct Answers {
  std::u16string userName, password, certFile;
  bool userNameNull = false, passwordNull = false, certFileNull = false;
  VARIANT_BOOL maySave = 0;
  LONG choice = 0;
};

// A prompt running on a thread of its own. Should the test fail while it waits, the prompt's
// windows are closed when it goes, so that its thread ends.
class PendingPrompt {
 public:
  explicit PendingPrompt(std::future<void> done) : done_(std::move(done)) {}
  PendingPrompt(PendingPrompt&&) = default;
  ~PendingPrompt();
  void get() { done_.get(); }
  std::future_status wait_for(std::chrono::milliseconds time) { return done_.wait_for(time); }

 private:
  std::future<void> done_;
};

class PromptTest : public rilo_test::RegisteredRilo {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What the callbacks put before they raise the event.
  void Request(const char16_t* realm, bool maySave);
  void Put(HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*put)(BSTR), const char16_t* value);
  // Raises AskEvent through the provider, on a thread that enters the multithreaded apartment.
  PendingPrompt AskAsync(SVNAuthProviderAsk kind, ISVNAuthProvider* provider = nullptr);
  Answers Read();

  CComPtr<ISVNAuthManager> manager_;
  CComPtr<ISVNAuthProvider> provider_;
  LONG cookie_ = 0;
};

}  // namespace prompt_test
