// Helpers the client tests share: a new client through COM and the thread's error information.
#pragma once

#include <gtest/gtest.h>

#include <atl.h>

#include <string>

#include "TarvikSvn.h"
#include "rilo_fixture.h"

namespace client_test {

inline CComPtr<ISVNClient6> NewClient() {
  CComPtr<ISVNClient6> client;
  EXPECT_EQ(CoCreateInstance(CLSID_SVNClient, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNClient6,
                             reinterpret_cast<void**>(&client)),
            S_OK);
  return client;
}

struct ErrorText {
  std::string description, source;
  GUID guid = GUID_NULL;
};

// The thread's error information, taken (and so cleared).
inline ErrorText TakeError() {
  ErrorText error;
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return error;
  CComBSTR description, source;
  info->GetDescription(&description);
  info->GetSource(&source);
  info->GetGUID(&error.guid);
  error.description = rilo_test::Utf8(description);
  error.source = rilo_test::Utf8(source);
  return error;
}

}  // namespace client_test
