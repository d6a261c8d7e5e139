// Following HREFTYPEs and type descriptions to what they name, across libraries.
#include <platform/oleauto.h>
#include <unicode/uchar.h>

#include "typelib/type_lib.h"

namespace platform::typelib {
namespace {

// Turns the type references of a description into concrete types and machine-level VARTYPEs.
// ResolveRef is the step the others build on: it maps an HREFTYPE to a type of the same library
// or, through the registered libraries, of another. The base-walking functions repeat that step up
// the inheritance line, and ResolveType repeats it through aliases. Each result carries the
// library it was found in, because an HREFTYPE has meaning just inside its own library.
constexpr int kMaxChain = 64;  // aliases or bases deeper than this are a cycle in corrupt data

}  // namespace

std::u16string FoldName(const char16_t* s, size_t n) {
  std::u16string out(s, n);
  // Folds unit by unit, so the length never changes; IsName relies on this when it copies a name
  // back. Surrogates are left alone, so characters outside the BMP compare case-sensitively.
  for (char16_t& c : out) {
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') c = char16_t(c + 32);
    } else if (c < 0xD800 || c > 0xDFFF) {
      c = char16_t(u_tolower(c));
    }
  }
  return out;
}

BSTR AllocBstr(const std::u16string& s) { return SysAllocStringLen(s.data(), UINT(s.size())); }

HRESULT ResolveRef(const tlb::TypeLib& lib, TypeLibImpl* owner, HREFTYPE href, TypeRef& out) {
  if (!tlb::IsImport(href)) {
    if (href >= lib.types.size()) return TYPE_E_ELEMENTNOTFOUND;
    out = TypeRef{&lib, &lib.types[href], owner, href};
    return S_OK;
  }
  uint32_t i = tlb::RefIndex(href);
  if (i >= lib.imports.size()) return TYPE_E_ELEMENTNOTFOUND;
  const tlb::ImportRef& imp = lib.imports[i];
  RefPtr<TypeLibImpl> other;
  HRESULT hr = FindRegisteredLib(imp.libid, imp.majorVersion, imp.minorVersion, lib.lcid, other);
  if (FAILED(hr)) return hr;
  const tlb::TypeLib& od = other->data();
  for (uint32_t k = 0; k < od.types.size(); ++k) {
    const tlb::TypeInfo& t = od.types[k];
    // An import without a GUID is matched by folded name instead.
    bool match = imp.guid != GUID_NULL ? t.guid == imp.guid : FoldName(t.name) == FoldName(imp.name);
    // The registered libraries stay loaded (the cache holds them), so the raw pointers stay good.
    if (match) {
      out = TypeRef{&od, &t, other.get(), k};
      return S_OK;
    }
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT BaseOf(const TypeRef& t, TypeRef& base, bool& hasBase) {
  hasBase = false;
  if (t.type->kind != tlb::TypeKind::Interface && t.type->kind != tlb::TypeKind::Dispatch) return S_OK;
  // Having no base is a success with hasBase false, which lets the walkers tell the root from a
  // failed lookup.
  if (t.type->impls.empty()) return S_OK;
  HRESULT hr = ResolveRef(*t.lib, t.owner, t.type->impls[0].href, base);
  if (SUCCEEDED(hr)) hasBase = true;
  return hr;
}

HRESULT BaseChain(const TypeRef& t, std::vector<TypeRef>& chain) {
  chain.assign(1, t);
  for (;;) {
    TypeRef base;
    bool has = false;
    HRESULT hr = BaseOf(chain.back(), base, has);
    if (FAILED(hr)) return hr;
    // Testing for the root before the limit lets a chain of exactly 64 types succeed; a 65th
    // fails.
    if (!has) return S_OK;
    if (chain.size() >= size_t(kMaxChain)) return TYPE_E_CIRCULARTYPE;
    chain.push_back(base);
  }
}

bool DerivesFromDispatch(const TypeRef& t) {
  TypeRef cur = t;
  for (int depth = 0; depth < kMaxChain; ++depth) {
    if (cur.type->kind == tlb::TypeKind::Dispatch || (cur.type->typeFlags & TYPEFLAG_FDUAL) ||
        cur.type->guid == IID_IDispatch)
      return true;
    TypeRef base;
    bool has = false;
    // A base that can't be resolved counts as not dispatch-based, so ResolveType then reports
    // VT_UNKNOWN rather than an error.
    if (FAILED(BaseOf(cur, base, has)) || !has) return false;
    cur = base;
  }
  return false;
}

// For example, long* gives VT_I4 | VT_BYREF and long** gives VT_PTR. IFoo** counts two levels, the
// interface takes one, and a dispatch-based IFoo ends as VT_DISPATCH | VT_BYREF. On failure out
// holds its defaults.
HRESULT ResolveType(const tlb::TypeLib& lib, TypeLibImpl* owner, const tlb::TypeDesc& t, ResolvedType& out) {
  out = ResolvedType{};
  // Walk down VT_PTR levels; an interface absorbs one level (IFoo* is the interface value itself).
  int pointers = 0;
  const tlb::TypeDesc* d = &t;
  while (d->vt == VT_PTR) {
    if (!d->inner || ++pointers > kMaxChain) return TYPE_E_INVDATAREAD;
    d = d->inner.get();
  }
  VARTYPE base = d->vt;
  const tlb::TypeLib* curLib = &lib;
  TypeLibImpl* curOwner = owner;
  if (base == VT_SAFEARRAY) {
    if (!d->inner) return TYPE_E_INVDATAREAD;
    ResolvedType elem;
    HRESULT hr = ResolveType(lib, owner, *d->inner, elem);
    if (FAILED(hr)) return hr;
    // VT_ARRAY and VT_BYREF are single flag bits in the VARTYPE, so an array of arrays or of
    // references can't be expressed.
    if (elem.vt & (VT_BYREF | VT_ARRAY)) return TYPE_E_UNSUPFORMAT;
    base = VARTYPE(VT_ARRAY | elem.vt);
  }
  for (int depth = 0; base == VT_USERDEFINED; ++depth) {
    if (depth > kMaxChain) return TYPE_E_CIRCULARTYPE;
    TypeRef r;
    HRESULT hr = ResolveRef(*curLib, curOwner, d->href, r);
    if (FAILED(hr)) return hr;
    switch (r.type->kind) {
      case tlb::TypeKind::Enum:
        base = VT_I4;
        break;
      case tlb::TypeKind::Alias:
        d = &r.type->aliased;
        // The alias body's href indexes the tables of the library that defines the alias, so the
        // lookup context moves along with d.
        curLib = r.lib;
        curOwner = r.owner;
        // Levels inside the alias add to those outside: with PFoo an alias of IFoo*, PFoo* counts
        // 2.
        while (d->vt == VT_PTR) {
          if (!d->inner || ++pointers > kMaxChain) return TYPE_E_INVDATAREAD;
          d = d->inner.get();
        }
        base = d->vt;
        break;
      case tlb::TypeKind::Interface:
      case tlb::TypeKind::Dispatch:
      case tlb::TypeKind::CoClass: {
        TypeRef iface = r;
        if (r.type->kind == tlb::TypeKind::CoClass) {
          // A coclass stands for its default interface.
          const tlb::ImplType* def = nullptr;
          for (const tlb::ImplType& it : r.type->impls)
            if ((it.flags & IMPLTYPEFLAG_FDEFAULT) && !(it.flags & IMPLTYPEFLAG_FSOURCE)) def = &it;
          // With no default non-source entry the first one stands in; if several are flagged, the
          // loop above keeps the last.
          if (!def && !r.type->impls.empty()) def = &r.type->impls[0];
          if (!def) return TYPE_E_ELEMENTNOTFOUND;
          hr = ResolveRef(*r.lib, r.owner, def->href, iface);
          if (FAILED(hr)) return hr;
        }
        if (pointers == 0) return TYPE_E_UNSUPFORMAT;  // an interface by value
        --pointers;
        out.isInterface = true;
        out.dispatchBased = DerivesFromDispatch(iface);
        out.iid = iface.type->guid;
        base = out.dispatchBased ? VT_DISPATCH : VT_UNKNOWN;
        break;
      }
      case tlb::TypeKind::Record:
        base = VT_RECORD;
        break;
      default:
        return TYPE_E_UNSUPFORMAT;
    }
  }
  if (base == VT_UNKNOWN || base == VT_DISPATCH) {
    if (!out.isInterface) {
      // VT_UNKNOWN and VT_DISPATCH are themselves the pointers (IUnknown*, IDispatch*).
      out.isInterface = true;
      // No pointer level is taken off here, so VT_PTR to VT_DISPATCH still becomes VT_DISPATCH |
      // VT_BYREF.
      out.dispatchBased = base == VT_DISPATCH;
      out.iid = base == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
    }
  }
  if (pointers > 1) {
    // Deeper indirection than T* travels as an opaque pointer.
    out.vt = VT_PTR;
    return S_OK;
  }
  out.vt = VARTYPE(pointers ? (base | VT_BYREF) : base);
  return S_OK;
}

}  // namespace platform::typelib
