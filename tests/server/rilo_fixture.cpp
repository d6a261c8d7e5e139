#include "rilo_fixture.h"

#include <functional>

namespace rilo_test {

const std::vector<ClassRow>& Classes() {
  static const std::vector<ClassRow> rows = {
      {"SVNClient", &CLSID_SVNClient, "{0F1CAF29-DAC1-4F03-A72C-AF859C5CEB19}", "TarvikSvn", Shape::kClient,
       {&IID__ISVNClient, &IID_ISVNClient, &IID_ISVNClient2, &IID_ISVNClient3, &IID_ISVNClient4, &IID_ISVNClient5,
        &IID_ISVNClient6}},
      {"StringVector", &CLSID_StringVector, "{561AEF3B-A0EB-46A4-8EA7-C08E8B7452D9}", "TarvikSvn", Shape::kCollection,
       {&IID_IStringVector}},
      {"StringMap", &CLSID_StringMap, "{E4195049-7242-4CE5-AFF9-A4DF27D6893E}", "TarvikSvn", Shape::kCollection,
       {&IID_IStringMap}},
      {"SVNAdmin", &CLSID_SVNAdmin, "{34A234CF-3B9F-4FC0-8338-A613006CC31C}", "TarvikSvn", Shape::kAdmin,
       {&IID_ISVNAdmin}},
      {"SVNAuthManager", &CLSID_SVNAuthManager, "{BFB6A0BC-EA30-489D-B16E-CEA83C966C5A}", "TarvikSvn",
       Shape::kManager, {&IID_ISVNAuthManager, &IID__ISVNAuthProviderEvents}},
      {"SVNAuthProvider", &CLSID_SVNAuthProvider, "{7A497A47-5B30-4181-A375-D63AA7DBB6C0}", "rilo", Shape::kProvider,
       {&IID_ISVNAuthProvider}},
      {"SVNWcStatus", &CLSID_SVNWcStatus, "{CC19FAAA-2CC1-4BBF-948F-73D227933100}", "TarvikSvn", Shape::kRecord,
       {&IID_ISVNWcStatus, &IID_ISVNWcStatus2}},
      {"SVNWcStatusCollection", &CLSID_SVNWcStatusCollection, "{4017A5AB-44E4-4543-8053-B2EFF91FC463}", "TarvikSvn",
       Shape::kCollection, {&IID_ISVNWcStatusCollection}},
      {"SVNWcNotify", &CLSID_SVNWcNotify, "{9ACCE9E4-97EF-4F61-94CA-830427584600}", "TarvikSvn", Shape::kRecord,
       {&IID_ISVNWcNotify}},
      {"SVNWcNotifyVector", &CLSID_SVNWcNotifyVector, "{1C98D9BE-D34B-43F2-B11B-2604E4A102B4}", "TarvikSvn",
       Shape::kCollection, {&IID_ISVNWcNotifyVector}},
      {"SVNWcLog", &CLSID_SVNWcLog, "{1C8A9884-0189-4460-B2C4-ABE73D0535D2}", "TarvikSvn", Shape::kRecord,
       {&IID_ISVNWcLog}},
      {"SVNWcLogVector", &CLSID_SVNWcLogVector, "{6C55EFFD-C785-4CD8-B619-9A4CFCFA29CB}", "TarvikSvn",
       Shape::kCollection, {&IID_ISVNWcLogVector}},
      {"SVNWcInfo", &CLSID_SVNWcInfo, "{442F3626-0530-4F4A-B1D4-3B72036045C6}", "TarvikSvn", Shape::kRecord,
       {&IID_ISVNWcInfo}},
      {"SVNWcInfoVector", &CLSID_SVNWcInfoVector, "{38240F80-F870-440C-912C-0A083838D843}", "TarvikSvn",
       Shape::kCollection, {&IID_ISVNWcInfoVector}},
      {"SVNWcPropList", &CLSID_SVNWcPropList, "{8424AC6B-E67A-4F85-80AB-AB0DC9C43141}", "TarvikSvn", Shape::kRecord,
       {&IID_ISVNWcPropList}},
      {"SVNWcPropListVector", &CLSID_SVNWcPropListVector, "{95ED3598-57B7-4F20-9AA3-2FB2DB309545}", "TarvikSvn",
       Shape::kCollection, {&IID_ISVNWcPropListVector}},
      {"SVNWcAnn", &CLSID_SVNWcAnn, "{4FFF9E69-A784-4be5-9EC7-F71C2701D26D}", "TarvikSvn", Shape::kRecord,
       {&IID_ISVNWcAnn}},
      {"SVNWcAnnVector", &CLSID_SVNWcAnnVector, "{A9C74896-2FAF-4023-8182-13A23C1A6F4D}", "TarvikSvn",
       Shape::kCollection, {&IID_ISVNWcAnnVector}},
      {"SVNLock", &CLSID_SVNLock, "{AA63EAE1-98A4-48FE-AE51-84ABC698B100}", "TarvikSvn", Shape::kRecord,
       {&IID_ISVNLock}},
      {"SVNWcEntry", &CLSID_SVNWcEntry, "{751B57FE-02CC-4640-8A19-FA40401F7B84}", "TarvikSvn", Shape::kRecord,
       {&IID_ISVNWcEntry}},
      {"SVNWcStatusInfo", &CLSID_SVNWcStatusInfo, "{1588B7EF-EC31-458C-8FEC-7333028842F6}", "TarvikSvn",
       Shape::kRecord, {&IID_ISVNWcStatusInfo}},
  };
  return rows;
}

HMODULE Module() {
  static HMODULE module = LoadLibraryA(RILO_PATH);
  return module;
}

HRESULT CallExport(const char* name) {
  FARPROC proc = GetProcAddress(Module(), name);
  if (!proc) return E_FAIL;
  return reinterpret_cast<HRESULT (*)()>(proc)();
}

HRESULT Register() { return CallExport("DllRegisterServer"); }
HRESULT Unregister() { return CallExport("DllUnregisterServer"); }

std::string ModulePath() { return RILO_PATH; }

std::string ModuleDirectory() {
  std::string path = ModulePath();
  return path.substr(0, path.rfind('/'));
}

namespace {

struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

std::string ValueText(DWORD type, const std::vector<BYTE>& data) {
  std::string text(reinterpret_cast<const char*>(data.data()), data.size());
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && !text.empty() && text.back() == '\0') text.pop_back();
  return std::to_string(type) + ":" + text;
}

}  // namespace

std::optional<std::string> RegString(HKEY root, const std::string& key, const char* value) {
  Key k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k.h) != ERROR_SUCCESS) return std::nullopt;
  char buffer[2048];
  DWORD type = 0, size = sizeof buffer;
  if (RegQueryValueExA(k.h, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (type != REG_SZ) return std::nullopt;
  return std::string(buffer, size && buffer[size - 1] == '\0' ? size - 1 : size);
}

bool KeyExists(HKEY root, const std::string& key) {
  Key k;
  return RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k.h) == ERROR_SUCCESS;
}

std::map<std::string, std::string> Snapshot(HKEY root, const std::string& key) {
  std::map<std::string, std::string> out;
  std::function<void(const std::string&)> walk = [&](const std::string& path) {
    Key k;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k.h) != ERROR_SUCCESS) return;
    out[path] = "";
    for (DWORD i = 0;; ++i) {
      char name[512];
      DWORD nameLen = sizeof name;
      std::vector<BYTE> data(4096);
      DWORD type = 0, size = static_cast<DWORD>(data.size());
      if (RegEnumValueA(k.h, i, name, &nameLen, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
      data.resize(size);
      out[path + "|" + std::string(name, nameLen)] = ValueText(type, data);
    }
    std::vector<std::string> children;
    for (DWORD i = 0;; ++i) {
      char name[512];
      DWORD nameLen = sizeof name;
      if (RegEnumKeyExA(k.h, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      children.emplace_back(name, nameLen);
    }
    for (const std::string& child : children) walk(path.empty() ? child : path + "\\" + child);
  };
  walk(key);
  return out;
}

std::string GuidText(REFGUID guid) {
  OLECHAR text[40];
  StringFromGUID2(guid, text, 40);
  return Utf8(text);
}

std::string Utf8(const OLECHAR* text) {
  if (!text) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

CComBSTR Bstr(const std::string& utf8) {
  CComBSTR text;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  text.Attach(SysAllocStringLen(nullptr, static_cast<UINT>(n - 1)));
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.m_str, n);
  return text;
}

void RegisteredRilo::SetUpTestSuite() {
  ASSERT_NE(Module(), nullptr) << RILO_PATH;
  ASSERT_EQ(Register(), S_OK);
}

void RegisteredRilo::SetUp() { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
void RegisteredRilo::TearDown() { CoUninitialize(); }

}  // namespace rilo_test
