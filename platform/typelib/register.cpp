// RegisterTypeLib and UnRegisterTypeLib: HKCR\TypeLib\{libid} and, for the interfaces the
// universal marshaler serves, HKCR\Interface\{iid}.
#include <platform/guid.h>
#include <platform/oleauto.h>

#include <cstdio>
#include <cstring>

#include "base/reg_key.h"
#include "oleaut/owned_bstr.h"
#include "typelib/type_lib.h"

namespace platform::typelib {
namespace {

// Writes and removes the registry keys that QueryPathOfRegTypeLib in load.cpp searches, so key
// spelling must agree between the two files. RegisterTypeLib reads the library through ITypeLib,
// writes its version, locale and platform keys, then adds a key for each interface that
// MarshaledByTypeLib accepts. UnRegisterTypeLib reads the path back and loads that file to learn
// which interface keys to remove, so it must do this before deleting the library keys. Both finish
// by calling ForgetRegistered, so later lookups consult the registry again.
const char16_t kUniversalMarshaler[] = u"{00020424-0000-0000-C000-000000000046}";

// A braced GUID takes 38 characters plus the terminator, so 40 is enough.
std::u16string GuidText(REFGUID g) {
  OLECHAR text[40];
  StringFromGUID2(g, text, 40);
  return text;
}

// Widens byte by byte, which is correct only for ASCII input such as formatted numbers.
std::u16string Ascii(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// Both parts are hex, as QueryPathOfRegTypeLib parses them: version 1.10 becomes "1.a". The
// longest result, "ffff.ffff", fits the buffer.
std::u16string VersionKey(WORD major, WORD minor) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x.%x", major, minor);
  return Ascii(buf);
}

std::u16string LcidKey(LCID lcid) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", lcid);
  return Ascii(buf);
}

const char16_t* SysKey(SYSKIND k) { return k == SYS_WIN32 ? u"win32" : k == SYS_WIN16 ? u"win16" : u"win64"; }

// The types whose calls the universal marshaler carries.
bool MarshaledByTypeLib(const tlb::TypeInfo& t) {
  if (t.kind == tlb::TypeKind::Dispatch) return true;
  // A plain interface qualifies only when flagged dual or oleautomation, while a dispinterface
  // needs no flag.
  return t.kind == tlb::TypeKind::Interface && (t.typeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION));
}

// A path without a separator gives an empty string; "C:\lib\a.tlb" gives "C:\lib".
std::u16string DirectoryOf(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

HRESULT Check(LSTATUS s) { return s == ERROR_SUCCESS ? S_OK : TYPE_E_REGISTRYACCESS; }

// Each step runs only if the ones before it succeeded, because the subkeys are created under k.
// The first failure is returned, and keys already written stay.
HRESULT RegisterInterface(const tlb::TypeInfo& t, const std::u16string& libid, const std::u16string& version) {
  RegKey k;
  HRESULT hr = Check(k.Create(HKEY_CLASSES_ROOT, u"Interface\\" + GuidText(t.guid)));
  if (SUCCEEDED(hr)) hr = Check(k.SetString(u"", t.name));
  for (const char16_t* sub : {u"ProxyStubClsid", u"ProxyStubClsid32"}) {
    RegKey ps;
    if (SUCCEEDED(hr)) hr = Check(ps.Create(k.get(), sub));
    if (SUCCEEDED(hr)) hr = Check(ps.SetString(u"", kUniversalMarshaler));
  }
  RegKey tl;
  if (SUCCEEDED(hr)) hr = Check(tl.Create(k.get(), u"TypeLib"));
  if (SUCCEEDED(hr)) hr = Check(tl.SetString(u"", libid));
  if (SUCCEEDED(hr)) hr = Check(tl.SetString(u"Version", version));
  return hr;
}

// Deletes HKCR\Interface\{iid} when it still points at this library (a later registration by
// another library or a proxy table keeps its key).
void UnregisterInterface(const tlb::TypeInfo& t, const std::u16string& libid) {
  std::u16string path = u"Interface\\" + GuidText(t.guid);
  RegKey tl;
  std::u16string owner;
  // A key without a TypeLib owner was not written by RegisterInterface and is left alone.
  if (tl.Open(HKEY_CLASSES_ROOT, path + u"\\TypeLib") != ERROR_SUCCESS || !tl.GetString(u"", owner)) return;
  // Folding makes the comparison ignore case, so differently cased GUID text still matches.
  if (FoldName(owner) != FoldName(libid)) return;
  RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
}

// A key that cannot be opened counts as having no subkeys. FLAGS and HELPDIR can be ignored
// because RegisterTypeLib writes them beside the locales, so they don't show that a registration
// remains.
bool HasSubKeys(HKEY parent, const std::u16string& sub, bool ignoreFlagsAndHelpDir) {
  RegKey k;
  if (k.Open(parent, sub) != ERROR_SUCCESS) return false;
  for (const std::u16string& name : k.SubKeys()) {
    std::u16string f = FoldName(name);
    if (ignoreFlagsAndHelpDir && (f == u"flags" || f == u"helpdir")) continue;
    return true;
  }
  return false;
}

}  // namespace
}  // namespace platform::typelib

using namespace platform::typelib;
using platform::RegKey;
namespace tlb = platform::tlb;

STDAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  if (!ptlib || !szFullPath) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = ptlib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  // Copying the attributes lets them be released at once, so the early returns below have nothing
  // to free.
  const TLIBATTR a = *attr;
  ptlib->ReleaseTLibAttr(attr);
  oleaut::OwnedBstr name, doc;
  // Index -1 asks for the documentation of the library itself.
  hr = ptlib->GetDocumentation(-1, name.Receive(), doc.Receive(), nullptr, nullptr);
  if (FAILED(hr)) return hr;
  const std::u16string title = SysStringLen(doc.get()) ? doc.str() : name.str();

  const std::u16string libid = GuidText(a.guid), version = VersionKey(a.wMajorVerNum, a.wMinorVerNum);
  const std::u16string path(szFullPath);
  RegKey ver, loc, sys, flags, help;
  hr = Check(ver.Create(HKEY_CLASSES_ROOT, u"TypeLib\\" + libid + u"\\" + version));
  if (SUCCEEDED(hr)) hr = Check(ver.SetString(u"", title));
  if (SUCCEEDED(hr)) hr = Check(loc.Create(ver.get(), LcidKey(a.lcid)));
  if (SUCCEEDED(hr)) hr = Check(sys.Create(loc.get(), SysKey(a.syskind)));
  if (SUCCEEDED(hr)) hr = Check(sys.SetString(u"", path));
  if (SUCCEEDED(hr)) hr = Check(flags.Create(ver.get(), u"FLAGS"));
  // The flags are written in decimal, unlike the hex version and locale keys.
  if (SUCCEEDED(hr)) hr = Check(flags.SetString(u"", Ascii(std::to_string(a.wLibFlags).c_str())));
  if (SUCCEEDED(hr)) hr = Check(help.Create(ver.get(), u"HELPDIR"));
  if (SUCCEEDED(hr)) hr = Check(help.SetString(u"", szHelpDir ? std::u16string(szHelpDir) : DirectoryOf(path)));
  if (FAILED(hr)) return hr;

  // Types that cannot be read are skipped, but a registry failure ends the loop and becomes the
  // result.
  for (UINT i = 0, n = ptlib->GetTypeInfoCount(); i < n && SUCCEEDED(hr); ++i) {
    RefPtr<ITypeInfo> ti;
    if (FAILED(ptlib->GetTypeInfo(i, ti.Receive()))) continue;
    TYPEATTR* ta = nullptr;
    if (FAILED(ti->GetTypeAttr(&ta))) continue;
    // Holds just the fields that MarshaledByTypeLib and RegisterInterface read.
    tlb::TypeInfo t;
    t.kind = tlb::TypeKind(ta->typekind);
    t.guid = ta->guid;
    t.typeFlags = ta->wTypeFlags;
    ti->ReleaseTypeAttr(ta);
    if (!MarshaledByTypeLib(t)) continue;
    oleaut::OwnedBstr tn;
    ti->GetDocumentation(MEMBERID_NIL, tn.Receive(), nullptr, nullptr, nullptr);
    t.name = tn.str();
    hr = RegisterInterface(t, libid, version);
  }
  // Runs even when an interface key failed, since the library keys have already changed.
  ForgetRegistered(a.guid);
  return hr;
}

STDAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
  const std::u16string libid = GuidText(libID), version = VersionKey(wVerMajor, wVerMinor);
  const std::u16string libKey = u"TypeLib\\" + libid, verKey = libKey + u"\\" + version;
  // Version, locale and platform must match the registration exactly; there is no fallback as in
  // QueryPathOfRegTypeLib.
  const std::u16string locKey = verKey + u"\\" + LcidKey(lcid), sysKey = locKey + u"\\" + SysKey(syskind);
  std::u16string path;
  {
    RegKey sys;
    if (sys.Open(HKEY_CLASSES_ROOT, sysKey) != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
    sys.GetString(u"", path);
  }

  // The interfaces come from the registered file itself; one that no longer loads still loses
  // its library keys.
  RefPtr<TypeLibImpl> lib;
  // The libid check protects the interface keys of a different library that now sits at the same
  // path.
  if (!path.empty() && SUCCEEDED(LoadCached(path, lib)) && lib->data().libid == libID) {
    for (const tlb::TypeInfo& t : lib->data().types)
      if (MarshaledByTypeLib(t)) UnregisterInterface(t, libid);
  }
  // Keys go from the innermost outwards, each parent only once nothing else uses it. With win32
  // and win64 under locale 0, removing win64 leaves the locale, version and libid keys in place.
  // Only this first deletion decides the result.
  HRESULT hr = Check(RegDeleteTreeW(HKEY_CLASSES_ROOT, sysKey.c_str()));
  if (SUCCEEDED(hr) && !HasSubKeys(HKEY_CLASSES_ROOT, locKey, false)) RegDeleteTreeW(HKEY_CLASSES_ROOT, locKey.c_str());
  if (SUCCEEDED(hr) && !HasSubKeys(HKEY_CLASSES_ROOT, verKey, true)) RegDeleteTreeW(HKEY_CLASSES_ROOT, verKey.c_str());
  if (SUCCEEDED(hr) && !HasSubKeys(HKEY_CLASSES_ROOT, libKey, false)) RegDeleteTreeW(HKEY_CLASSES_ROOT, libKey.c_str());
  ForgetRegistered(libID);
  return hr;
}
