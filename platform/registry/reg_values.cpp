// The wide Reg* functions on values: query, set, get with type rules, delete, enumerate.
#include <cstdlib>
#include <cstring>

#include "platform/registry.h"
#include "registry/api_util.h"
#include "registry/names.h"

using namespace platform::registry;

namespace {

// %NAME% replaced by the environment variable; unknown names stay as written.
std::u16string ExpandEnvironment(const std::u16string& s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t start = s.find(u'%', i);
    size_t end = start == std::u16string::npos ? start : s.find(u'%', start + 1);
    if (end == std::u16string::npos) {
      out.append(s, i, std::u16string::npos);
      break;
    }
    out.append(s, i, start - i);
    std::u16string name = s.substr(start + 1, end - start - 1);
    const char* value = name.empty() ? nullptr : getenv(ToUtf8(name).c_str());
    if (value) {
      out += FromUtf8(value);
      i = end + 1;
    } else {
      out.append(s, start, end - start);
      i = end;  // the closing % may open the next name
    }
  }
  return out;
}

DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
  }
}

void AppendNul(std::vector<BYTE>* data) {
  data->push_back(0);
  data->push_back(0);
}

bool EndsWithNul(const std::vector<BYTE>& data, size_t from_end) {
  size_t n = data.size();
  return n >= 2 * from_end && data[n - 2 * from_end] == 0 && data[n - 2 * from_end + 1] == 0;
}

// The data RegGetValue hands out for a value: expanded when asked and strings terminated. Returns
// what the caller's accepted types make of it; the data is shaped either way, as a refused value
// is still reported.
LONG ShapeForGet(DWORD flags, ValueData* v) {
  if (v->type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
    std::u16string text(reinterpret_cast<const char16_t*>(v->data.data()), v->data.size() / 2);
    if (size_t nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
    std::u16string expanded = ExpandEnvironment(text);
    v->data.assign(reinterpret_cast<const BYTE*>(expanded.c_str()),
                   reinterpret_cast<const BYTE*>(expanded.c_str() + expanded.size() + 1));
    v->type = REG_SZ;
  }
  LONG verdict = ERROR_SUCCESS;
  DWORD accepted = flags & RRF_RT_ANY;
  if (accepted != RRF_RT_ANY && !(accepted & TypeFlag(v->type))) {
    verdict = ERROR_UNSUPPORTED_TYPE;
  } else if (v->type == REG_BINARY && ((accepted == RRF_RT_DWORD && v->data.size() != 4) ||
                                       (accepted == RRF_RT_QWORD && v->data.size() != 8))) {
    verdict = ERROR_DATATYPE_MISMATCH;
  }
  if (IsStringType(v->type)) {
    if (v->data.size() % 2) v->data.push_back(0);
    if (!EndsWithNul(v->data, 1)) AppendNul(&v->data);
    if (v->type == REG_MULTI_SZ && !EndsWithNul(v->data, 2)) AppendNul(&v->data);
  }
  return verdict;
}

}  // namespace

namespace platform::registry {

LONG OpenForCall(HKEY hKey, LPCWSTR lpSubKey, bool create, REGSAM need, OpenKey* out) {
  KeyPtr key = LookupKey(hKey);
  if (!key) return ERROR_INVALID_HANDLE;
  if (!lpSubKey || !*lpSubKey) {
    *out = *key;
    return Allowed(*out, need) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  }
  std::vector<std::u16string> parts;
  if (LONG err = SplitPath(lpSubKey, &parts); err != ERROR_SUCCESS) return err;
  return OpenSubKey(*key, parts, create, KEY_ALL_ACCESS, out, nullptr);
}

LONG QueryDefaultValue(HKEY hKey, LPCWSTR lpSubKey, ValueData* out) {
  OpenKey key;
  if (LONG err = OpenForCall(hKey, lpSubKey, false, KEY_QUERY_VALUE, &key); err != ERROR_SUCCESS) return err;
  LONG err = QueryValue(key, u"", out);
  if (err != ERROR_FILE_NOT_FOUND) return err;
  out->type = REG_SZ;
  out->data.assign(sizeof(char16_t), 0);
  return ERROR_SUCCESS;
}

LONG EnumValueForCall(HKEY hKey, DWORD index, const void* name, LPDWORD cchName, LPDWORD reserved, LPBYTE data,
                      LPDWORD cbData, ValueData* out) {
  KeyPtr key = LookupKey(hKey);
  if (!key) return ERROR_INVALID_HANDLE;
  if (!name || !cchName || reserved || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  if (!Allowed(*key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return EnumValue(*key, index, out);
}

LONG GetValueForCall(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD flags, ValueData* out, LONG* verdict) {
  DWORD accepted = flags & RRF_RT_ANY;
  if (!accepted) return ERROR_INVALID_PARAMETER;
  if (accepted != RRF_RT_ANY && (accepted & RRF_RT_REG_EXPAND_SZ) && !(flags & RRF_NOEXPAND))
    return ERROR_INVALID_PARAMETER;
  OpenKey key;
  if (LONG err = OpenForCall(hKey, lpSubKey, false, KEY_QUERY_VALUE, &key); err != ERROR_SUCCESS) return err;
  if (LONG err = QueryValue(key, NameOrEmpty(lpValue), out); err != ERROR_SUCCESS) return err;
  *verdict = ShapeForGet(flags, out);
  return ERROR_SUCCESS;
}

}  // namespace platform::registry

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  return Guarded([&]() -> LONG {
    KeyPtr key = LookupKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    if (!Allowed(*key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    ValueData v;
    if (LONG err = QueryValue(*key, NameOrEmpty(lpValueName), &v); err != ERROR_SUCCESS) return err;
    return CopyData(v.type, v.data.data(), v.data.size(), lpType, lpData, lpcbData);
  });
}

LSTATUS WINAPI RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData) {
  return Guarded([&]() -> LONG {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    ValueData v;
    if (LONG err = QueryDefaultValue(hKey, lpSubKey, &v); err != ERROR_SUCCESS) return err;
    DWORD cb = lpcbData ? DWORD(*lpcbData) : 0;
    LONG err = CopyData(v.type, v.data.data(), v.data.size(), nullptr, reinterpret_cast<LPBYTE>(lpData),
                        lpcbData ? &cb : nullptr);
    if (lpcbData) *lpcbData = LONG(cb);
    return err;
  });
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
  return Guarded([&]() -> LONG {
    KeyPtr key = LookupKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    std::u16string name = NameOrEmpty(lpValueName);
    if (name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    if (!Allowed(*key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return SetValue(*key, name, dwType, lpData, cbData);
  });
}

LSTATUS WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD cbData) {
  return Guarded([&]() -> LONG {
    if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (LONG err = OpenForCall(hKey, lpSubKey, true, KEY_SET_VALUE, &key); err != ERROR_SUCCESS) return err;
    // The string's own length counts, with its terminator, whatever cbData says.
    size_t bytes = (std::char_traits<char16_t>::length(lpData) + 1) * sizeof(WCHAR);
    return SetValue(key, u"", REG_SZ, reinterpret_cast<const BYTE*>(lpData), bytes);
  });
}

LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                            PVOID pvData, LPDWORD pcbData) {
  DWORD original_size = pcbData ? *pcbData : 0;
  LONG result = Guarded([&]() -> LONG {
    if (pvData && !pcbData) return ERROR_INVALID_PARAMETER;
    ValueData v;
    LONG verdict = ERROR_SUCCESS;
    if (LONG err = GetValueForCall(hkey, lpSubKey, lpValue, dwFlags, &v, &verdict); err != ERROR_SUCCESS) return err;
    LONG err = CopyData(v.type, v.data.data(), v.data.size(), pdwType, static_cast<LPBYTE>(pvData), pcbData);
    return verdict != ERROR_SUCCESS ? verdict : err;
  });
  if (result != ERROR_SUCCESS && (dwFlags & RRF_ZEROONFAILURE) && pvData) std::memset(pvData, 0, original_size);
  return result;
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  return Guarded([&]() -> LONG {
    KeyPtr key = LookupKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!Allowed(*key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return DeleteValue(*key, NameOrEmpty(lpValueName));
  });
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return Guarded([&]() -> LONG {
    ValueData v;
    LONG err = EnumValueForCall(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpData, lpcbData, &v);
    if (err != ERROR_SUCCESS) return err;
    if (v.name.size() >= *lpcchValueName) {
      // The name and the data stay as they were; the data's type and size are reported.
      CopyData(v.type, v.data.data(), v.data.size(), lpType, nullptr, lpcbData);
      return ERROR_MORE_DATA;
    }
    std::char_traits<char16_t>::copy(lpValueName, v.name.c_str(), v.name.size() + 1);
    *lpcchValueName = DWORD(v.name.size());
    return CopyData(v.type, v.data.data(), v.data.size(), lpType, lpData, lpcbData);
  });
}
