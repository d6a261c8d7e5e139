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

class PromptTest : public rilo_test::RegisteredRilo {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What the callbacks put before they raise the event.
  void Request(const char16_t* realm, bool maySave);
  void Put(HRESULT (STDMETHODCALLTYPE ISVNAuthProvider::*put)(BSTR), const char16_t* value);
  // Raises AskEvent through the provider, on a thread that enters the multithreaded apartment.
  std::future<void> AskAsync(SVNAuthProviderAsk kind);
  Answers Read();

  CComPtr<ISVNAuthManager> manager_;
  CComPtr<ISVNAuthProvider> provider_;
  LONG cookie_ = 0;
};

}  // namespace prompt_test
