// Version and SvnTimeToHumanString, through the vtable and through IDispatch by name.
#include <gtest/gtest.h>

#include <atl.h>

#include <svn_pools.h>
#include <svn_ra.h>
#include <svn_version.h>

#include <cstdlib>
#include <ctime>

#include "rilo_fixture.h"

namespace client_test {
namespace {

using rilo_test::Utf8;
using Methods = rilo_test::RegisteredRilo;

CComPtr<ISVNClient6> NewClient() {
  CComPtr<ISVNClient6> client;
  EXPECT_EQ(CoCreateInstance(CLSID_SVNClient, nullptr, CLSCTX_INPROC_SERVER, IID_ISVNClient6,
                             reinterpret_cast<void**>(&client)),
            S_OK);
  return client;
}

// What the linked libraries list; the version text ends with it.
std::string RaModuleList() {
  apr_pool_t* pool = svn_pool_create(nullptr);
  svn_stringbuf_t* buf = svn_stringbuf_create("", pool);
  svn_error_clear(svn_ra_print_modules(buf, pool));
  std::string text(buf->data, buf->len);
  svn_pool_destroy(pool);
  return text;
}

HRESULT Invoke(IDispatch* dispatch, const char16_t* name, std::vector<VARIANT> argsLastFirst, VARIANT* result) {
  DISPID dispid = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
  if (FAILED(hr)) return hr;
  DISPPARAMS params = {argsLastFirst.data(), nullptr, static_cast<UINT>(argsLastFirst.size()), 0};
  return dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

void CheckVersionText(const std::string& text) {
  const svn_version_t* lib = svn_subr_version();
  std::string number = std::to_string(lib->major) + "." + std::to_string(lib->minor) + "." +
                       std::to_string(lib->patch);
  EXPECT_EQ(text.rfind("TarvikSvn automation server, version 1.7.2.0\n", 0), 0u) << text;
  size_t svnLine = text.find("\nsvn, version " + number + " (r");
  ASSERT_NE(svnLine, std::string::npos) << text;
  size_t compiled = text.find("\n   compiled ", svnLine + 1);
  ASSERT_NE(compiled, std::string::npos);
  EXPECT_EQ(text.find('\n', svnLine + 1), compiled);  // the version text fills its line
  EXPECT_NE(text.find("\n\nThe following repository access (RA) modules are available:\n\n"), std::string::npos);
  std::string modules = RaModuleList();
  ASSERT_FALSE(modules.empty());
  ASSERT_GE(text.size(), modules.size());
  EXPECT_EQ(text.substr(text.size() - modules.size()), modules);
}

TEST_F(Methods, VersionThroughTheVtable) {
  CComPtr<ISVNClient6> client = NewClient();
  LONG com = 0, svn = 0;
  CComBSTR text;
  ASSERT_EQ(client->Version(&com, &svn, &text), S_OK);
  EXPECT_EQ(com, 4544);
  EXPECT_EQ(svn, 4544);
  CheckVersionText(Utf8(text));

  // A missing number fails before anything is written.
  struct Row {
    bool first, second;
  };
  for (Row row : {Row{false, true}, Row{true, false}, Row{false, false}}) {
    LONG a = 0xdeadbeef, b = 0xdeadbeef;
    BSTR out = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(client->Version(row.first ? &a : nullptr, row.second ? &b : nullptr, &out), E_POINTER);
    EXPECT_EQ(a, static_cast<LONG>(0xdeadbeef));
    EXPECT_EQ(b, static_cast<LONG>(0xdeadbeef));
    EXPECT_EQ(out, reinterpret_cast<BSTR>(0x1));
  }
  EXPECT_EQ(client->Version(&com, &svn, nullptr), S_OK);
}

TEST_F(Methods, VersionThroughDispatchByName) {
  CComPtr<IDispatch> client;
  ASSERT_EQ(CoCreateInstance(CLSID_SVNClient, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&client)),
            S_OK);
  LONG com = 0, svn = 0;
  VARIANT comArg, svnArg;
  comArg.vt = VT_BYREF | VT_I4;
  comArg.plVal = &com;
  svnArg.vt = VT_BYREF | VT_I4;
  svnArg.plVal = &svn;
  CComVariant result;
  ASSERT_EQ(Invoke(client, u"Version", {svnArg, comArg}, &result), S_OK);
  EXPECT_EQ(com, 4544);
  EXPECT_EQ(svn, 4544);
  ASSERT_EQ(result.vt, VT_BSTR);
  CheckVersionText(Utf8(result.bstrVal));
}

TEST_F(Methods, SvnTimeToHumanStringRendersSubversionTimeStamps) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct Row {
    LONGLONG microseconds;
    const char* text;
  };
  const Row rows[] = {
      {0, "1970-01-01 00:00:00 +0000 (Thu, 01 Jan 1970)"},
      {1000000000LL * 1000000LL + 999999, "2001-09-09 01:46:40 +0000 (Sun, 09 Sep 2001)"},
  };
  CComPtr<ISVNClient6> client = NewClient();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(client->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CURRENCY time;
    time.int64 = row.microseconds;
    CComBSTR text;
    ASSERT_EQ(client->SvnTimeToHumanString(time, &text), S_OK);
    EXPECT_EQ(Utf8(text), row.text);

    VARIANT arg;
    arg.vt = VT_CY;
    arg.cyVal = time;
    CComVariant result;
    ASSERT_EQ(Invoke(dispatch, u"SvnTimeToHumanString", {arg}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(Utf8(result.bstrVal), row.text);
  }
  CURRENCY zero;
  zero.int64 = 0;
  EXPECT_EQ(client->SvnTimeToHumanString(zero, nullptr), S_OK);
}

}  // namespace
}  // namespace client_test
