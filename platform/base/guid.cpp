#include <platform/guid.h>
#include <platform/com.h>

#include <cstring>
#include <random>

namespace {

int HexValue(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads up to `digits` hex digits at s into *out, which gets the value of those read even when they
// are fewer; false then.
template <class T>
bool ReadHex(LPCOLESTR& s, int digits, T* out) {
  uint64_t v = 0;
  int i = 0;
  for (int d; i < digits && (d = HexValue(*s)) >= 0; ++i, ++s) v = (v << 4) | static_cast<uint64_t>(d);
  *out = static_cast<T>(v);
  return i == digits;
}

bool Expect(LPCOLESTR& s, OLECHAR c) {
  if (*s != c) return false;
  ++s;
  return true;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into *g. Each field is stored as it is read, so that a
// malformed string leaves in *g the fields (and the part of a field) before the fault.
bool ParseGuid(LPCOLESTR s, GUID* g) {
  if (!s || !Expect(s, u'{')) return false;
  if (!ReadHex(s, 8, &g->Data1) || !Expect(s, u'-')) return false;
  if (!ReadHex(s, 4, &g->Data2) || !Expect(s, u'-')) return false;
  if (!ReadHex(s, 4, &g->Data3) || !Expect(s, u'-')) return false;
  for (int i = 0; i < 8; ++i) {
    if (i == 2 && !Expect(s, u'-')) return false;
    if (!ReadHex(s, 2, &g->Data4[i])) return false;
  }
  return Expect(s, u'}') && *s == 0;
}

HRESULT AllocString(REFGUID g, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  StringFromGUID2(g, *out, 39);
  return S_OK;
}

}  // namespace

int WINAPI StringFromGUID2(REFGUID g, LPOLESTR out, int cchMax) {
  if (!out || cchMax < 39) return 0;
  char buf[40];
  snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  for (int i = 0; i < 39; ++i) out[i] = static_cast<OLECHAR>(buf[i]);
  return 39;
}

STDAPI CLSIDFromString(LPCOLESTR s, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  if (!s || !*s) {
    *pclsid = GUID_NULL;
    return S_OK;
  }
  // Text that is no braced GUID may be a ProgID.
  if (*s != u'{') return SUCCEEDED(CLSIDFromProgID(s, pclsid)) ? S_OK : CO_E_CLASSSTRING;
  return ParseGuid(s, pclsid) ? S_OK : CO_E_CLASSSTRING;
}

STDAPI IIDFromString(LPCOLESTR s, LPIID piid) {
  if (!piid) return E_INVALIDARG;
  if (!s) {
    *piid = GUID_NULL;
    return S_OK;
  }
  GUID g;
  if (!ParseGuid(s, &g)) return E_INVALIDARG;
  *piid = g;
  return S_OK;
}

STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* out) { return AllocString(rclsid, out); }
STDAPI StringFromIID(REFIID riid, LPOLESTR* out) { return AllocString(riid, out); }

STDAPI CoCreateGuid(GUID* pguid) {
  if (!pguid) return E_INVALIDARG;
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  uint64_t a = gen(), b = gen();
  std::memcpy(pguid, &a, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(pguid) + 8, &b, 8);
  pguid->Data3 = static_cast<uint16_t>((pguid->Data3 & 0x0fff) | 0x4000);
  pguid->Data4[0] = static_cast<uint8_t>((pguid->Data4[0] & 0x3f) | 0x80);
  return S_OK;
}
