// Interface descriptions for the COM runtime's proxies: every vtable slot with its arguments'
// machine classes, bases included.
#include "typelib/interface_description.h"

#include <platform/guid.h>

#include <cstring>
#include <map>
#include <mutex>

#include "base/reg_key.h"
#include "typelib/dispatch_table.h"
#include "typelib/type_lib.h"

namespace platform::typelib {
namespace {

// Three slots from IUnknown and four from IDispatch.
constexpr int kDispatchSlots = 7;

// Orders by raw bytes, which is not the order of the text form, but a map key needs only a
// consistent order.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// Both parts are hexadecimal: "1.a" gives 1 and 10, and "10.0" gives major 16. Exactly one dot is
// required, with one to four digits on each side, so each part fits a WORD. On failure major and
// minor are left untouched.
bool ParseVersion(const std::u16string& s, WORD& major, WORD& minor) {
  uint32_t parts[2] = {0, 0};
  int part = 0;
  size_t digits = 0;
  for (char16_t c : s) {
    if (c == '.') {
      if (part == 1 || digits == 0) return false;
      part = 1;
      digits = 0;
      continue;
    }
    uint32_t d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    parts[part] = parts[part] * 16 + d;
    if (++digits > 4) return false;
  }
  if (part != 1 || digits == 0) return false;
  major = WORD(parts[0]);
  minor = WORD(parts[1]);
  return true;
}

}  // namespace

// Fills a local description and moves it to out at the end, so a failure leaves out as it was.
HRESULT DescribeInterface(const tlb::TypeLib& lib, REFIID iid, InterfaceDescription& out) {
  const tlb::TypeInfo* found = nullptr;
  uint32_t index = 0;
  for (uint32_t i = 0; i < lib.types.size() && !found; ++i) {
    const tlb::TypeInfo& t = lib.types[i];
    if (t.guid == iid && (t.kind == tlb::TypeKind::Interface || t.kind == tlb::TypeKind::Dispatch)) {
      found = &t;
      index = i;
    }
  }
  if (!found) return TYPE_E_ELEMENTNOTFOUND;
  const TypeRef self{&lib, found, nullptr, index};

  std::vector<TypeRef> chain;
  if (HRESULT hr = BaseChain(self, chain); FAILED(hr)) return hr;

  InterfaceDescription d;
  d.iid = iid;
  d.name = found->name;
  d.dispatchBased = DerivesFromDispatch(self);
  // A dispinterface has just IDispatch's slots. For an interface, the recorded count is raised if
  // a function lies beyond it: a count of 7 with a function in slot 9 becomes 10.
  int slots = found->kind == tlb::TypeKind::Dispatch ? kDispatchSlots : found->vtableSlots;
  for (const TypeRef& t : chain)
    for (const tlb::Func& f : t.type->funcs)
      if (t.type->kind == tlb::TypeKind::Interface && f.vtableSlot >= slots) slots = f.vtableSlot + 1;
  d.slotCount = slots;
  // IUnknown's three slots are left out, so 10 slots give 7 entries, for slots 3 to 9. A slot that
  // no function fills keeps its number with an empty name and no arguments.
  d.methods.resize(slots > 3 ? size_t(slots - 3) : 0);
  for (size_t i = 0; i < d.methods.size(); ++i) d.methods[i].slot = int(i + 3);
  // A dispinterface's own members are not slots: only IDispatch's are.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it->type->kind != tlb::TypeKind::Interface) continue;
    for (const tlb::Func& f : it->type->funcs) {
      if (f.vtableSlot < 3 || f.vtableSlot >= slots) continue;
      MethodDescription& m = d.methods[size_t(f.vtableSlot - 3)];
      m.name = f.name;
      // Bases come first, so a derived function in the same slot replaces the base's entry;
      // without the clear its arguments would be appended to the old ones.
      m.args.clear();
      for (const tlb::Param& p : f.params) {
        ResolvedType rt;
        HRESULT hr = ResolveType(*it->lib, it->owner, p.type, rt);
        if (FAILED(hr)) return hr;
        ArgDescription a;
        a.cls = ClassOf(rt.vt);
        a.vt = rt.vt;
        a.flags = p.flags;
        a.isInterface = rt.isInterface;
        a.iid = rt.iid;
        m.args.push_back(a);
      }
    }
  }
  out = std::move(d);
  return S_OK;
}

// The mutex is not held while the library is found and described, so two threads may do the same
// work at once. Failures are not cached and are tried again on the next call, whereas a cached
// success hides later registry changes.
HRESULT DescribeRegisteredInterface(REFIID iid, InterfaceDescription& out) {
  static std::mutex mu;  // guards cache
  static std::map<IID, InterfaceDescription, GuidLess> cache;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = cache.find(iid);
    if (it != cache.end()) {
      out = it->second;
      return S_OK;
    }
  }
  RefPtr<TypeLibImpl> lib;
  // An interface found in the standard library needs no registry entry.
  if (StdOleLib()->FindGuid(iid)) {
    lib = RefPtr<TypeLibImpl>(StdOleLib());
  } else {
    // The braced text form takes 38 characters plus the terminator.
    OLECHAR text[40];
    StringFromGUID2(iid, text, 40);
    RegKey k;
    std::u16string libidText, versionText;
    if (k.Open(HKEY_CLASSES_ROOT, u"Interface\\" + std::u16string(text) + u"\\TypeLib") != ERROR_SUCCESS ||
        !k.GetString(u"", libidText))
      return REGDB_E_IIDNOTREG;
    GUID libid;
    WORD major = 0, minor = 0;
    if (FAILED(CLSIDFromString(libidText.c_str(), &libid))) return REGDB_E_INVALIDVALUE;
    // A missing Version value leaves 0.0 as the version to look for; a malformed one is an error.
    if (k.GetString(u"Version", versionText) && !ParseVersion(versionText, major, minor))
      return REGDB_E_INVALIDVALUE;
    HRESULT hr = FindRegisteredLib(libid, major, minor, 0, lib);
    if (FAILED(hr)) return hr;
  }
  InterfaceDescription d;
  HRESULT hr = DescribeInterface(lib->data(), iid, d);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(mu);
  // If another thread stored this IID meanwhile, emplace keeps that entry and this call returns
  // it.
  out = cache.emplace(iid, std::move(d)).first->second;
  return S_OK;
}

}  // namespace platform::typelib
