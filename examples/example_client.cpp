// A small automation client: what a script does with the system, written in C++. It creates the
// objects by ProgID and calls them through IDispatch by name only, as a script would.
//
// usage: example_client WORK_DIR [CONFIGURATION_DIR]
// A walk-through in WORK_DIR (made when missing; it must not hold "repo" or "wc" yet): it creates a
// repository with SVNAdmin, checks it out, adds files (one with a non-ASCII name), commits them,
// changes one, shows the status lines, and reverts the change.
#include <atl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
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

// A string argument from UTF-8 text, whatever the process's locale.
CComVariant Text(const std::string& utf8) {
  CComBSTR text;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  text.Attach(SysAllocStringLen(nullptr, static_cast<UINT>(n > 0 ? n - 1 : 0)));
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.m_str, n);
  return CComVariant(text);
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

HRESULT Create(const char16_t* progId, CComPtr<IDispatch>& object) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) std::printf("cannot create %s (0x%08X)\n", Utf8(progId).c_str(), static_cast<unsigned>(hr));
  return hr;
}

// A TarvikSvn.StringVector holding the items, as a script builds one.
CComVariant Strings(std::initializer_list<std::string> items) {
  CComPtr<IDispatch> vector;
  if (FAILED(Create(u"TarvikSvn.StringVector.1", vector))) return CComVariant();
  for (const std::string& item : items) {
    CComVariant text = Text(item);
    CallByName(vector, u"Add", {&text}, nullptr);
  }
  return CComVariant(vector.p);
}

bool WriteFile(const std::string& path, const std::string& content, bool append = false) {
  std::ofstream file(path, append ? std::ios::app : std::ios::trunc);
  file << content;
  return static_cast<bool>(file);
}

// Each item of a WcNotify vector: its action number and path.
void PrintNotifications(const char* what, VARIANT* vector) {
  CComVariant count;
  if (vector->vt != VT_DISPATCH || FAILED(GetProperty(vector->pdispVal, u"Count", {}, &count)) ||
      FAILED(count.ChangeType(VT_I4)))
    return;
  std::printf("%s: %ld notifications\n", what, static_cast<long>(count.lVal));
  for (LONG i = 1; i <= count.lVal; ++i) {
    CComVariant index(i), record, action, path;
    if (FAILED(GetProperty(vector->pdispVal, u"Item", {&index}, &record)) || record.vt != VT_DISPATCH) return;
    GetProperty(record.pdispVal, u"Action", {}, &action);
    GetProperty(record.pdispVal, u"Path", {}, &path);
    action.ChangeType(VT_I4);
    std::printf("  action %2ld  %s\n", static_cast<long>(action.lVal),
                path.vt == VT_BSTR ? Utf8(path.bstrVal).c_str() : "");
  }
}

// GetStatus of the whole tree, every item, then one line per path: its status line and the path.
int PrintStatus(IDispatch* client, const std::string& workingCopy) {
  CComVariant path = Text(workingCopy), recurse(true), info;
  if (FAILED(CallByName(client, u"GetStatus", {&path, &recurse}, &info)) || info.vt != VT_DISPATCH) return 1;
  CComVariant files, textual, count;
  if (FAILED(GetProperty(info.pdispVal, u"Files", {}, &files)) || files.vt != VT_DISPATCH) return 1;
  if (FAILED(GetProperty(info.pdispVal, u"Textual", {}, &textual)) || textual.vt != VT_DISPATCH) return 1;
  if (FAILED(GetProperty(files.pdispVal, u"Count", {}, &count)) || FAILED(count.ChangeType(VT_I4))) return 1;
  std::printf("GetStatus(%s): %ld items\n", workingCopy.c_str(), static_cast<long>(count.lVal));
  for (LONG i = 1; i <= count.lVal; ++i) {
    CComVariant index(i), item, line;
    if (FAILED(GetProperty(files.pdispVal, u"Item", {&index}, &item)) || item.vt != VT_BSTR) return 1;
    if (FAILED(GetProperty(textual.pdispVal, u"Item", {&item}, &line)) || line.vt != VT_BSTR) return 1;
    std::printf("  %-10s %s\n", Utf8(line.bstrVal).c_str(), Utf8(item.bstrVal).c_str());
  }
  return 0;
}

int PrintVersion(IDispatch* client) {
  LONG comVersion = 0, svnVersion = 0;
  CComVariant comArg, svnArg, text;
  comArg.vt = VT_BYREF | VT_I4;
  comArg.plVal = &comVersion;
  svnArg.vt = VT_BYREF | VT_I4;
  svnArg.plVal = &svnVersion;
  if (FAILED(CallByName(client, u"Version", {&comArg, &svnArg}, &text))) return 1;
  std::printf("Version: %ld %ld\n%s\n", static_cast<long>(comVersion), static_cast<long>(svnVersion),
              text.vt == VT_BSTR ? Utf8(text.bstrVal).c_str() : "");
  return 0;
}

int Run(const std::string& work, const char* configDir) {
  const std::string repo = work + "/repo", wc = work + "/wc";

  std::error_code error;
  std::filesystem::create_directories(work, error);
  CComPtr<IDispatch> admin;
  if (FAILED(Create(u"TarvikSvn.SVNAdmin.1", admin))) return 1;
  CComVariant repoPath = Text(repo), fsType(u"fsfs");
  if (FAILED(CallByName(admin, u"CreateRepository", {&repoPath, &fsType}, nullptr))) return 1;
  std::printf("CreateRepository(%s): done\n", repo.c_str());

  CComPtr<IDispatch> client;
  if (FAILED(Create(u"TarvikSvn.SVNClient.1", client))) return 1;
  if (configDir) {
    CComVariant option(static_cast<LONG>(4)), value = Text(configDir);  // SvnClientOptionConfigDir
    if (FAILED(CallByName(client, u"SetOption", {&option, &value}, nullptr))) return 1;
  }
  if (PrintVersion(client)) return 1;

  CComVariant checkout = Strings({"file://" + repo, wc});
  if (FAILED(CallByName(client, u"CheckOut", {&checkout}, nullptr))) return 1;
  std::printf("CheckOut: %s\n", wc.c_str());

  const std::string accented = wc + "/caf\xc3\xa9 cr\xc3\xa8me.txt";
  if (!WriteFile(wc + "/readme.txt", "A small project.\n") || !WriteFile(accented, "Un caf\xc3\xa9.\n")) return 1;
  CComVariant toAdd = Strings({wc + "/readme.txt", accented}), added;
  if (FAILED(CallByName(client, u"AddFiles", {&toAdd}, &added))) return 1;
  PrintNotifications("AddFiles", &added);

  CComVariant toCommit = Strings({wc}), comment = Text("First files\r\nof the walk-through");
  if (FAILED(CallByName(client, u"Commit", {&toCommit, &comment}, nullptr))) return 1;
  std::printf("Commit: done\n");

  if (!WriteFile(wc + "/readme.txt", "A line more.\n", true) || !WriteFile(wc + "/scratch.txt", "scratch\n"))
    return 1;
  if (PrintStatus(client, wc)) return 1;

  CComVariant toRevert = Strings({wc + "/readme.txt"});
  if (FAILED(CallByName(client, u"Revert", {&toRevert}, nullptr))) return 1;
  std::printf("Revert: done\n");
  if (PrintStatus(client, wc)) return 1;

  // A call that fails: the status of a path that is no working copy.
  CComVariant nowhere(u"/nonexistent/working/copy"), status;
  CallByName(client, u"GetStatus", {&nowhere}, &status);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WORK_DIR [CONFIGURATION_DIR]\n", argv[0]);
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  int rc = Run(argv[1], argc > 2 ? argv[2] : nullptr);
  CoUninitialize();
  return rc;
}
