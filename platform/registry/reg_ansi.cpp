// The ANSI Reg* functions: names and string data through the ANSI code page, then the wide forms.
#include <cstring>
#include <optional>

#include "platform/nls.h"
#include "platform/registry.h"
#include "registry/api_util.h"
#include "registry/names.h"

using namespace platform::registry;

namespace {

// An ANSI name as UTF-16; NULL stays NULL.
class WideName {
 public:
  explicit WideName(LPCSTR s) {
    if (!s) return;
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::u16string w(n > 0 ? size_t(n) : 1, u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(w.size() - 1);
    value_ = std::move(w);
  }
  LPCWSTR get() const { return value_ ? value_->c_str() : nullptr; }
  std::u16string str() const { return value_ ? *value_ : std::u16string(); }

 private:
  std::optional<std::u16string> value_;
};

std::string ToAnsi(const char16_t* s, size_t n) {
  if (n == 0) return {};
  int len = WideCharToMultiByte(CP_ACP, 0, s, int(n), nullptr, 0, nullptr, nullptr);
  std::string out(len > 0 ? size_t(len) : 0, '\0');
  if (len > 0) WideCharToMultiByte(CP_ACP, 0, s, int(n), out.data(), len, nullptr, nullptr);
  return out;
}

std::string ToAnsi(const std::u16string& s) { return ToAnsi(s.data(), s.size()); }

// String data in the ANSI code page, its terminators converted with it.
void DataToAnsi(ValueData* v) {
  if (!IsStringType(v->type)) return;
  std::u16string w(v->data.size() / 2, u'\0');
  if (!w.empty()) std::memcpy(w.data(), v->data.data(), w.size() * 2);
  std::string a = ToAnsi(w);
  v->data.assign(a.begin(), a.end());
}

std::vector<BYTE> DataToWide(DWORD type, const BYTE* data, DWORD size) {
  if (!IsStringType(type) || !data || !size) return std::vector<BYTE>(data, data + (data ? size : 0));
  auto* s = reinterpret_cast<LPCCH>(data);
  int n = MultiByteToWideChar(CP_ACP, 0, s, int(size), nullptr, 0);
  std::u16string w(n > 0 ? size_t(n) : 0, u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s, int(size), w.data(), n);
  const BYTE* p = reinterpret_cast<const BYTE*>(w.data());
  return std::vector<BYTE>(p, p + w.size() * 2);
}

// Copies a name into an ANSI buffer of *cch bytes (terminator included); *cch becomes its length.
LONG CopyName(const std::u16string& name, LPSTR out, LPDWORD cch) {
  std::string a = ToAnsi(name);
  if (a.size() >= *cch) return ERROR_MORE_DATA;
  std::memcpy(out, a.c_str(), a.size() + 1);
  *cch = DWORD(a.size());
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                               REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                               LPDWORD lpdwDisposition) {
  return Guarded([&]() -> LONG {
    WideName sub(lpSubKey);
    return RegCreateKeyExW(hKey, sub.get(), Reserved, nullptr, dwOptions, samDesired, lpSecurityAttributes,
                           phkResult, lpdwDisposition);
  });
}

LSTATUS WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return Guarded([&]() -> LONG { return RegCreateKeyW(hKey, WideName(lpSubKey).get(), phkResult); });
}

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  return Guarded([&]() -> LONG {
    WideName sub(lpSubKey);
    return RegOpenKeyExW(hKey, sub.get(), ulOptions, samDesired, phkResult);
  });
}

LSTATUS WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return Guarded([&]() -> LONG { return RegOpenKeyW(hKey, WideName(lpSubKey).get(), phkResult); });
}

LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  return Guarded([&]() -> LONG { return RegDeleteKeyW(hKey, WideName(lpSubKey).get()); });
}

LSTATUS WINAPI RegDeleteKeyExA(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, DWORD Reserved) {
  return Guarded([&]() -> LONG { return RegDeleteKeyExW(hKey, WideName(lpSubKey).get(), samDesired, Reserved); });
}

LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
  return Guarded([&]() -> LONG { return RegDeleteTreeW(hKey, WideName(lpSubKey).get()); });
}

LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  return Guarded([&]() -> LONG { return RegDeleteValueW(hKey, WideName(lpValueName).get()); });
}

LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return Guarded([&]() -> LONG {
    SubkeyEntry entry;
    LONG err = EnumSubkeyForCall(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass, &entry);
    if (err != ERROR_SUCCESS) return err;
    if (lpClass && *lpcchClass < 1) return ERROR_MORE_DATA;
    if (LONG err = CopyName(entry.name, lpName, lpcchName); err != ERROR_SUCCESS) return err;
    if (lpClass) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    FillFileTime(entry.last_write, lpftLastWriteTime);
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  DWORD cch = cchName;
  return RegEnumKeyExA(hKey, dwIndex, lpName, &cch, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  return Guarded([&]() -> LONG {
    KeyPtr key = LookupKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    if (!Allowed(*key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    KeyInfo info;
    if (LONG err = QueryInfo(*key, &info); err != ERROR_SUCCESS) return err;
    if (lpClass) {
      if (*lpcchClass < 1) return ERROR_MORE_DATA;
      lpClass[0] = 0;
    }
    if (lpcchClass) *lpcchClass = 0;
    size_t max_subkey = 0, max_name = 0;
    bool strings = false;
    for (const auto& n : info.subkeys) max_subkey = std::max(max_subkey, ToAnsi(n).size());
    for (const auto& n : info.values) max_name = std::max(max_name, ToAnsi(n).size());
    for (DWORD t : info.value_types) strings = strings || IsStringType(t);
    if (lpcSubKeys) *lpcSubKeys = DWORD(info.subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = DWORD(max_subkey);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = DWORD(info.values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = DWORD(max_name);
    // A UTF-16 unit becomes at most three ANSI bytes: an upper bound for converted string data.
    if (lpcbMaxValueLen) *lpcbMaxValueLen = strings ? (info.max_value_size * 3 + 1) / 2 : info.max_value_size;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    FillFileTime(info.last_write, lpftLastWriteTime);
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  return Guarded([&]() -> LONG {
    KeyPtr key = LookupKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    if (!Allowed(*key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    ValueData v;
    if (LONG err = QueryValue(*key, WideName(lpValueName).str(), &v); err != ERROR_SUCCESS) {
      // Asked only for the size of a value that is not there: the size is 0.
      if (err == ERROR_FILE_NOT_FOUND && !lpData && lpcbData) *lpcbData = 0;
      return err;
    }
    DataToAnsi(&v);
    return CopyData(v.type, v.data.data(), v.data.size(), lpType, lpData, lpcbData, true);
  });
}

LSTATUS WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
  return Guarded([&]() -> LONG {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    ValueData v;
    if (LONG err = QueryDefaultValue(hKey, WideName(lpSubKey).get(), &v); err != ERROR_SUCCESS) return err;
    DataToAnsi(&v);
    DWORD cb = lpcbData ? DWORD(*lpcbData) : 0;
    LONG err = CopyData(v.type, v.data.data(), v.data.size(), nullptr, reinterpret_cast<LPBYTE>(lpData),
                   lpcbData ? &cb : nullptr);
    if (lpcbData) *lpcbData = LONG(cb);
    return err;
  });
}

LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
  return Guarded([&]() -> LONG {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> wide = DataToWide(dwType, lpData, cbData);
    static const BYTE kNothing = 0;
    return RegSetValueExW(hKey, WideName(lpValueName).get(), Reserved, dwType, wide.empty() ? &kNothing : wide.data(),
                          DWORD(wide.size()));
  });
}

LSTATUS WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD cbData) {
  return Guarded([&]() -> LONG {
    if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
    WideName data(lpData);
    return RegSetValueW(hKey, WideName(lpSubKey).get(), dwType, data.get(), 0);
  });
}

LSTATUS WINAPI RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                            PVOID pvData, LPDWORD pcbData) {
  DWORD original_size = pcbData ? *pcbData : 0;
  LONG result = Guarded([&]() -> LONG {
    if (pvData && !pcbData) return ERROR_INVALID_PARAMETER;
    // The wide value with the type rules and the terminators applied; then the strings converted.
    ValueData v;
    LONG verdict = ERROR_SUCCESS;
    LONG err = GetValueForCall(hkey, WideName(lpSubKey).get(), WideName(lpValue).get(), dwFlags, &v, &verdict);
    if (err != ERROR_SUCCESS) return err;
    DataToAnsi(&v);
    err = CopyData(v.type, v.data.data(), v.data.size(), pdwType, static_cast<LPBYTE>(pvData), pcbData);
    return verdict != ERROR_SUCCESS ? verdict : err;
  });
  if (result != ERROR_SUCCESS && (dwFlags & RRF_ZEROONFAILURE) && pvData) std::memset(pvData, 0, original_size);
  return result;
}

LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return Guarded([&]() -> LONG {
    ValueData v;
    LONG err = EnumValueForCall(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpData, lpcbData, &v);
    if (err != ERROR_SUCCESS) return err;
    std::string name = ToAnsi(v.name);
    DataToAnsi(&v);
    // Unless both fit, neither the name nor its count nor the data changes; the data's type and
    // size are reported.
    if (name.size() >= *lpcchValueName || (lpData && *lpcbData < v.data.size())) {
      CopyData(v.type, v.data.data(), v.data.size(), lpType, nullptr, lpcbData);
      return ERROR_MORE_DATA;
    }
    std::memcpy(lpValueName, name.c_str(), name.size() + 1);
    *lpcchValueName = DWORD(name.size());
    return CopyData(v.type, v.data.data(), v.data.size(), lpType, lpData, lpcbData, true);
  });
}
