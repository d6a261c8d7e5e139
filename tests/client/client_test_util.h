// Helpers the client tests share: a new client through COM, texts and string vectors, notification
// vectors read back, the thread's error information, and a fixture with a client on a
// configuration directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <atl.h>

#include <string>
#include <vector>

#include "TarvikSvn.h"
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

inline CComPtr<IStringVector> MakeVector(const std::vector<std::string>& items) {
  CComPtr<IStringVector> vector;
  EXPECT_EQ(CoCreateInstance(CLSID_StringVector, nullptr, CLSCTX_INPROC_SERVER, IID_IStringVector,
                             reinterpret_cast<void**>(&vector)),
            S_OK);
  if (!vector) return vector;
  for (const std::string& item : items) EXPECT_EQ(vector->Add(Bstr(item)), S_OK);
  return vector;
}

inline std::vector<std::string> ReadVector(IStringVector* vector) {
  std::vector<std::string> items;
  LONG count = 0;
  if (!vector || FAILED(vector->get_Count(&count))) return items;
  for (LONG i = 1; i <= count; ++i) {
    CComBSTR item;
    EXPECT_EQ(vector->get_Item(i, &item), S_OK);
    items.push_back(rilo_test::Utf8(item));
  }
  return items;
}

// One notification record as read back through its interface.
struct Notification {
  std::string path;
  LONG action = -1;
  LONG kind = -1;
  LONG revision = -2;
  LONG codeError = -1;
  LONG contState = -1;
  LONG propState = -1;
  bool operator==(const Notification& o) const {
    return path == o.path && action == o.action && kind == o.kind && revision == o.revision &&
           codeError == o.codeError && contState == o.contState && propState == o.propState;
  }
};

inline Notification ReadNotification(ISVNWcNotify* record) {
  Notification n;
  CComBSTR path;
  record->get_Path(&path);
  n.path = rilo_test::Utf8(path);
  SvnWcNotifyAction action;
  if (SUCCEEDED(record->get_Action(&action))) n.action = action;
  SvnNodeKind kind;
  if (SUCCEEDED(record->get_Kind(&kind))) n.kind = kind;
  record->get_Revision(&n.revision);
  record->get_CodeError(&n.codeError);
  SvnWcNotifyState state;
  if (SUCCEEDED(record->get_ContState(&state))) n.contState = state;
  if (SUCCEEDED(record->get_PropState(&state))) n.propState = state;
  return n;
}

inline std::vector<Notification> ReadNotifications(ISVNWcNotifyVector* vector) {
  std::vector<Notification> out;
  LONG count = 0;
  EXPECT_EQ(vector->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ISVNWcNotify> record;
    EXPECT_EQ(vector->get_Item(i, &record), S_OK);
    if (record) out.push_back(ReadNotification(record));
  }
  return out;
}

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

// A client on a configuration directory that the command line shares.
class ClientTest : public rilo_test::RegisteredRilo {
 protected:
  void SetUp() override {
    RegisteredRilo::SetUp();
    client_ = NewClient();
    ASSERT_TRUE(client_);
    ASSERT_EQ(client_->SetOption(SvnClientOptionConfigDir, CComVariant(Bstr(config_.path()))), S_OK);
  }

  testing_support::SvnConfigDir config_;
  CComPtr<ISVNClient6> client_;
};

}  // namespace client_test
