// A client of the registered module that reads the test's own Subversion configuration directory,
// as the command line run by the same test does.
#pragma once

#include <atl.h>

#include <string>

#include "client_test_util.h"
#include "rilo_fixture.h"
#include "support/svn_fixtures.h"

namespace client_test {

inline CComBSTR Bstr(const std::string& utf8) {
  CComBSTR text;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  text.Attach(SysAllocStringLen(nullptr, static_cast<UINT>(n - 1)));
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.m_str, n);
  return text;
}

// A new client with config as its configuration directory.
inline CComPtr<ISVNClient6> NewClient(const testing_support::SvnConfigDir& config) {
  CComPtr<ISVNClient6> client = NewClient();
  if (client) {
    EXPECT_EQ(client->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(config.path()))), S_OK);
  }
  return client;
}

class ConfiguredClient : public rilo_test::RegisteredRilo {
 protected:
  void SetUp() override {
    RegisteredRilo::SetUp();
    client_ = NewClient(config_);
    ASSERT_TRUE(client_);
  }

  testing_support::SvnConfigDir config_;
  CComPtr<ISVNClient6> client_;
};

}  // namespace client_test
