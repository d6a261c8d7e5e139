// SetOption and GetOption on clients that have never started, through the vtable.
#include <gtest/gtest.h>

#include <atl.h>

#include <functional>
#include <string>

#include "client_test_util.h"
#include "interposers.h"
#include "rilo_fixture.h"

namespace client_test {
namespace {

using rilo_test::Utf8;
using Options = rilo_test::RegisteredRilo;

constexpr auto kUnknownOption = static_cast<SvnClientOption>(7);
constexpr auto kNegativeOption = static_cast<SvnClientOption>(-1);

CComVariant Text(const char16_t* text) { return CComVariant(text); }
CComVariant Bool(VARIANT_BOOL value) {
  CComVariant v;
  V_VT(&v) = VT_BOOL;
  V_BOOL(&v) = value;
  return v;
}
CComVariant Long(LONG value) {
  CComVariant v;
  V_VT(&v) = VT_I4;
  V_I4(&v) = value;
  return v;
}

// What GetOption gives, as "type:value" ("bstr:text", "bool:-1").
std::string Read(ISVNClient6* client, SvnClientOption option) {
  VARIANT v;
  V_VT(&v) = VT_EMPTY;
  HRESULT hr = client->GetOption(option, &v);
  if (hr != S_OK) return "hr:" + std::to_string(hr);
  CComVariant owned;
  owned.Attach(&v);
  if (V_VT(&owned) == VT_BSTR) return "bstr:" + Utf8(V_BSTR(&owned));
  if (V_VT(&owned) == VT_BOOL) return "bool:" + std::to_string(V_BOOL(&owned));
  return "vt:" + std::to_string(V_VT(&owned));
}

TEST_F(Options, ANewClientHasTheDefaults) {
  CComPtr<ISVNClient6> client = NewClient();
  EXPECT_EQ(Read(client, SvnClientOptionAdmDir), "bstr:.svn");
  EXPECT_EQ(Read(client, SvnClientOptionAppartReentrantEvents), "bool:0");
  EXPECT_EQ(Read(client, SvnClientOptionDefUserName), "bstr:");
  EXPECT_EQ(Read(client, SvnClientOptionDefPassword), "bstr:");
  EXPECT_EQ(Read(client, SvnClientOptionConfigDir), "bstr:");
  EXPECT_EQ(Read(client, SvnClientOptionAuthInteractiveOnly), "bool:0");
  EXPECT_EQ(Read(client, SvnClientOptionAuthNonInteractive), "bool:0");
}

// Rows run in order on one client; each checks the result, the message and what reads back.
TEST_F(Options, SetOptionStoresCheckedValuesAndRefusesTheRest) {
  struct Row {
    const char* what;
    SvnClientOption option;
    std::function<CComVariant()> value;
    HRESULT hr;
    const char* message;   // nullptr: no error information
    const char* readBack;  // GetOption of the same option afterwards; nullptr: not read
  };
  VARIANT byRef;
  CComBSTR refText(u"/tmp/x");
  V_VT(&byRef) = VT_BSTR | VT_BYREF;
  V_BSTRREF(&byRef) = &refText;
  const Row rows[] = {
      {"non-ASCII user name", SvnClientOptionDefUserName, [] { return Text(u"J\u00fcrgen \u0416"); }, S_OK, nullptr,
       "bstr:J\xc3\xbcrgen \xd0\x96"},
      {"password", SvnClientOptionDefPassword, [] { return Text(u"s3cret"); }, S_OK, nullptr, "bstr:s3cret"},
      {"empty string is not given", SvnClientOptionDefPassword, [] { return Text(u""); }, S_OK, nullptr, "bstr:"},
      {"NULL string", SvnClientOptionConfigDir,
       [] {
         CComVariant v;
         V_VT(&v) = VT_BSTR;
         V_BSTR(&v) = nullptr;
         return v;
       },
       S_OK, nullptr, "bstr:"},
      {"config dir", SvnClientOptionConfigDir, [] { return Text(u"/tmp/conf \u00e9"); }, S_OK, nullptr,
       "bstr:/tmp/conf \xc3\xa9"},
      {"integer for a flag", SvnClientOptionAuthNonInteractive, [] { return Long(1); }, E_INVALIDARG,
       "Option \"AuthNonInteractive\" requires boolean value", "bool:0"},
      {"flag true", SvnClientOptionAuthNonInteractive, [] { return Bool(VARIANT_TRUE); }, S_OK, nullptr, "bool:-1"},
      {"flag 1 is false", SvnClientOptionAuthNonInteractive, [] { return Bool(1); }, S_OK, nullptr, "bool:0"},
      {"interactive only", SvnClientOptionAuthInteractiveOnly, [] { return Bool(VARIANT_TRUE); }, S_OK, nullptr,
       "bool:-1"},
      {"reentrant events", SvnClientOptionAppartReentrantEvents, [] { return Bool(VARIANT_TRUE); }, S_OK, nullptr,
       "bool:-1"},
      {"empty for a flag", SvnClientOptionAppartReentrantEvents, [] { return CComVariant(); }, E_INVALIDARG,
       "Option \"AppartReentrantEvents\" requires boolean value", "bool:-1"},
      {"string for a flag", SvnClientOptionAuthInteractiveOnly, [] { return Text(u"true"); }, E_INVALIDARG,
       "Option \"AuthInteractiveOnly\" requires boolean value", "bool:-1"},
      {"by-reference string", SvnClientOptionConfigDir, [&] { return CComVariant(byRef); }, E_INVALIDARG,
       "Option \"ConfigDir\" requires string value", "bstr:/tmp/conf \xc3\xa9"},
      {"flag for a string", SvnClientOptionDefUserName, [] { return Bool(VARIANT_TRUE); }, E_INVALIDARG,
       "Option \"DefUserName\" requires string value", "bstr:J\xc3\xbcrgen \xd0\x96"},
      {"integer for a password", SvnClientOptionDefPassword, [] { return Long(0); }, E_INVALIDARG,
       "Option \"DefPassword\" requires string value", "bstr:"},
      {"integer for the adm dir", SvnClientOptionAdmDir, [] { return Long(0); }, E_INVALIDARG,
       "Option \"AdmDir\" requires string value", "bstr:.svn"},
      {"option 7", kUnknownOption, [] { return Text(u"x"); }, E_INVALIDARG, "Unknown option", nullptr},
      {"option -1", kNegativeOption, [] { return Bool(VARIANT_TRUE); }, E_INVALIDARG, "Unknown option", nullptr},
  };
  CComPtr<ISVNClient6> client = NewClient();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(client->SetOption(row.option, row.value()), row.hr);
    ErrorText error = TakeError();
    if (row.message) {
      EXPECT_EQ(error.description, row.message);
      EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
      EXPECT_EQ(error.guid, IID_ISVNClient);
    } else {
      EXPECT_EQ(error.description, "");
    }
    if (row.readBack) {
      EXPECT_EQ(Read(client, row.option), row.readBack);
    }
  }
}

TEST_F(Options, GetOptionRefusesAMissingResultAndUnknownOptions) {
  struct Row {
    SvnClientOption option;
    bool withResult;
    const char* message;
  };
  const Row rows[] = {
      {SvnClientOptionDefUserName, false, "Can not found variable for result return."},
      {kUnknownOption, false, "Can not found variable for result return."},  // the pointer is checked first
      {kUnknownOption, true, "Unknown option"},
      {kNegativeOption, true, "Unknown option"},
  };
  CComPtr<ISVNClient6> client = NewClient();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    VARIANT v;
    V_VT(&v) = VT_I2;
    V_I2(&v) = 0x5a5a;
    EXPECT_EQ(client->GetOption(row.option, row.withResult ? &v : nullptr), E_INVALIDARG);
    ErrorText error = TakeError();
    EXPECT_EQ(error.description, row.message);
    EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
    EXPECT_EQ(error.guid, IID_ISVNClient);
    EXPECT_EQ(V_VT(&v), VT_I2);  // untouched
  }
}

// The name is the working-copy library's, for every client of the process, and is set before any
// client has started (so with a pool of the call).
TEST_F(Options, TheAdministrativeDirectoryIsSharedByTheProcess) {
  CComPtr<ISVNClient6> first = NewClient();
  CComPtr<ISVNClient6> second = NewClient();
  ASSERT_EQ(first->SetOption(SvnClientOptionAdmDir, Text(u"_svn")), S_OK);
  EXPECT_EQ(Read(second, SvnClientOptionAdmDir), "bstr:_svn");

  for (const char16_t* refused : {u"svn", u"", u".git"}) {
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(second->SetOption(SvnClientOptionAdmDir, Text(refused)), DISP_E_EXCEPTION);
    ErrorText error = TakeError();
    EXPECT_NE(error.description.find("is not a valid administrative directory name"), std::string::npos)
        << error.description;
    EXPECT_EQ(error.source, "TarvikSvn.SVNClient.1");
    EXPECT_EQ(error.guid, IID_ISVNClient);
    EXPECT_EQ(Read(first, SvnClientOptionAdmDir), "bstr:_svn");  // a refused name changes nothing
  }

  // Once started the client behaves the same.
  ASSERT_EQ(second->InitClient(), S_OK);
  EXPECT_EQ(second->SetOption(SvnClientOptionAdmDir, Text(u".svn")), S_OK);
  EXPECT_EQ(Read(first, SvnClientOptionAdmDir), "bstr:.svn");
  EXPECT_EQ(second->SetOption(SvnClientOptionAdmDir, Text(u"x")), DISP_E_EXCEPTION);
}

// Neither method starts the client: the start-up's first step (the SASL paths) never runs.
TEST_F(Options, OptionsNeverStartTheClient) {
  CComPtr<ISVNClient6> client = NewClient();
  const int started = ClientContextsCreated();
  ASSERT_EQ(client->SetOption(SvnClientOptionDefUserName, Text(u"u")), S_OK);
  ASSERT_EQ(client->SetOption(SvnClientOptionAdmDir, Text(u".svn")), S_OK);
  EXPECT_EQ(Read(client, SvnClientOptionDefUserName), "bstr:u");
  EXPECT_EQ(Read(client, SvnClientOptionAdmDir), "bstr:.svn");
  EXPECT_EQ(ClientContextsCreated(), started);
  ASSERT_EQ(client->InitClient(), S_OK);
  EXPECT_EQ(ClientContextsCreated(), started + 1);
}

}  // namespace
}  // namespace client_test
