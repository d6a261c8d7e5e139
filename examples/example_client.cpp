// A small automation client: what a script does with the system, written in C++. It creates
// TarvikSvn.SVNClient.1 by ProgID and calls it through IDispatch by name only.
//
// usage: example_client [working copy [configuration directory]]
// With a working copy it also prints that copy's status lines, as GetStatus gives them.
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
HRESULT CallByName(IDispatch* disp, const char16_t* name, std::initializer_list<VARIANT*> args, VARIANT* result,
                   WORD flags = DISPATCH_METHOD) {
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
  hr = disp->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &excep, &argErr);
  if (FAILED(hr)) {
    CComBSTR description, source, helpFile;
    description.Attach(excep.bstrDescription);
    source.Attach(excep.bstrSource);
    helpFile.Attach(excep.bstrHelpFile);
    if (hr == DISP_E_EXCEPTION && excep.scode) hr = excep.scode;
    std::printf("%s failed: 0x%08X %s\n", Utf8(name).c_str(), static_cast<unsigned>(hr),
                description ? Utf8(description).c_str() : "(no description)");
  }
  return hr;
}

HRESULT GetProperty(IDispatch* object, const char16_t* name, std::initializer_list<VARIANT*> args, VARIANT* value) {
  return CallByName(object, name, args, value, DISPATCH_PROPERTYGET);
}

// GetStatus of the whole tree, every item, then one line per path: its status line and the path.
int PrintStatus(IDispatch* client, const char* workingCopy, const char* configDir) {
  if (configDir) {
    CComVariant option(static_cast<LONG>(4)), value(configDir);  // SvnClientOptionConfigDir
    if (FAILED(CallByName(client, u"SetOption", {&option, &value}, nullptr))) return 1;
  }
  CComVariant path(workingCopy), recurse(true), info;
  if (FAILED(CallByName(client, u"GetStatus", {&path, &recurse}, &info)) || info.vt != VT_DISPATCH) return 1;
  CComVariant files, textual, count;
  if (FAILED(GetProperty(info.pdispVal, u"Files", {}, &files)) || files.vt != VT_DISPATCH) return 1;
  if (FAILED(GetProperty(info.pdispVal, u"Textual", {}, &textual)) || textual.vt != VT_DISPATCH) return 1;
  if (FAILED(GetProperty(files.pdispVal, u"Count", {}, &count)) || FAILED(count.ChangeType(VT_I4))) return 1;
  std::printf("GetStatus(%s): %ld items\n", workingCopy, static_cast<long>(count.lVal));
  for (LONG i = 1; i <= count.lVal; ++i) {
    CComVariant index(i), item, line;
    if (FAILED(GetProperty(files.pdispVal, u"Item", {&index}, &item)) || item.vt != VT_BSTR) return 1;
    if (FAILED(GetProperty(textual.pdispVal, u"Item", {&item}, &line)) || line.vt != VT_BSTR) return 1;
    std::printf("%-10s %s\n", Utf8(line.bstrVal).c_str(), Utf8(item.bstrVal).c_str());
  }
  return 0;
}

int Run(const char* workingCopy, const char* configDir) {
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

  return workingCopy ? PrintStatus(client, workingCopy, configDir) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  int rc = Run(argc > 1 ? argv[1] : nullptr, argc > 2 ? argv[2] : nullptr);
  CoUninitialize();
  return rc;
}
