// A small automation client: what a script does with the system, written in C++. It creates
// TarvikSvn.SVNClient.1 by ProgID and calls it through IDispatch by name only.
#include <atl.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const OLECHAR* s) {
  if (!s) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// Calls method `name` with `args` given in their natural order; prints a failure with its description.
HRESULT CallByName(IDispatch* disp, const char16_t* name, std::initializer_list<VARIANT*> args, VARIANT* result) {
  DISPID dispid = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
  if (FAILED(hr)) {
    std::printf("%s: no such method (0x%08X)\n", Utf8(name).c_str(), static_cast<unsigned>(hr));
    return hr;
  }
  // IDispatch takes the arguments last to first.
  VARIANT reversed[8];
  UINT count = 0;
  for (auto it = args.end(); it != args.begin() && count < 8;) reversed[count++] = **--it;
  DISPPARAMS params = {count ? reversed : nullptr, nullptr, count, 0};
  EXCEPINFO excep = {};
  UINT argErr = 0;
  hr = disp->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &excep, &argErr);
  if (FAILED(hr)) {
    CComBSTR description;
    description.Attach(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);
    if (hr == DISP_E_EXCEPTION && excep.scode) hr = excep.scode;
    std::printf("%s failed: 0x%08X %s\n", Utf8(name).c_str(), static_cast<unsigned>(hr),
                description ? Utf8(description).c_str() : "(no description)");
  }
  return hr;
}

int Run() {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(u"TarvikSvn.SVNClient.1", &clsid);
  if (FAILED(hr)) {
    std::printf("TarvikSvn.SVNClient.1 is not registered (0x%08X)\n", static_cast<unsigned>(hr));
    return 1;
  }
  CComPtr<IDispatch> client;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&client));
  if (FAILED(hr)) {
    std::printf("cannot create TarvikSvn.SVNClient.1 (0x%08X)\n", static_cast<unsigned>(hr));
    return 1;
  }

  LONG comVersion = 0, svnVersion = 0;
  CComVariant comArg, svnArg, text;
  comArg.vt = VT_BYREF | VT_I4;
  comArg.plVal = &comVersion;
  svnArg.vt = VT_BYREF | VT_I4;
  svnArg.plVal = &svnVersion;
  if (FAILED(CallByName(client, u"Version", {&comArg, &svnArg}, &text))) return 1;
  std::printf("Version: %ld %ld\n%s\n", static_cast<long>(comVersion), static_cast<long>(svnVersion),
              text.vt == VT_BSTR ? Utf8(text.bstrVal).c_str() : "");

  CComVariant when, human;
  when.vt = VT_CY;
  when.cyVal.int64 = 0;  // Subversion's time stamp 0: 1970-01-01 00:00:00 UTC
  if (FAILED(CallByName(client, u"SvnTimeToHumanString", {&when}, &human))) return 1;
  std::printf("SvnTimeToHumanString(0): %s\n", human.vt == VT_BSTR ? Utf8(human.bstrVal).c_str() : "");

  // A call that fails: the status of a path that is no working copy.
  CComVariant path(u"/nonexistent/working/copy"), status;
  CallByName(client, u"GetStatus", {&path}, &status);
  return 0;
}

}  // namespace

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  int rc = Run();
  CoUninitialize();
  return rc;
}
