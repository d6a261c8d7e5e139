// ITypeLib over one loaded description.
#include <platform/com.h>
#include <platform/oleauto.h>

#include <cstring>
#include <new>

#include "typelib/type_lib.h"

namespace platform::typelib {

// Serves a loaded description through ITypeLib. The description moves into a read-only member and
// one type info object is built for each of its types, so the same index reaches both. Handing out
// a type info takes a reference on the library, and the last release frees them all together. Name
// queries walk the whole description and compare case-folded names. A new library starts with a
// count of one, which the returned pointer adopts.
RefPtr<TypeLibImpl> TypeLibImpl::Create(tlb::TypeLib data) {
  return RefPtr<TypeLibImpl>::Adopt(new TypeLibImpl(std::move(data)));
}

// data_ is declared before infos_, so the types are in place when each type info is built over its
// index.
TypeLibImpl::TypeLibImpl(tlb::TypeLib data) : data_(std::move(data)) {
  infos_.reserve(data_.types.size());
  for (uint32_t i = 0; i < data_.types.size(); ++i) infos_.push_back(std::make_unique<TypeInfoImpl>(this, i));
}

TypeLibImpl::~TypeLibImpl() = default;

STDMETHODIMP TypeLibImpl::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeLib) {
    *ppv = static_cast<ITypeLib*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TypeLibImpl::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) TypeLibImpl::Release() {
  // The count is kept in a local because the member is gone after the delete.
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP_(UINT) TypeLibImpl::GetTypeInfoCount() { return UINT(infos_.size()); }

STDMETHODIMP TypeLibImpl::GetTypeInfo(UINT index, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_INVALIDARG;
  *ppTInfo = nullptr;
  if (index >= infos_.size()) return TYPE_E_ELEMENTNOTFOUND;
  *ppTInfo = infos_[index].get();
  // The library reference is what keeps the raw type info pointer alive for the caller.
  AddRef();
  return S_OK;
}

STDMETHODIMP TypeLibImpl::GetTypeInfoType(UINT index, TYPEKIND* pTKind) {
  if (!pTKind) return E_INVALIDARG;
  if (index >= infos_.size()) return TYPE_E_ELEMENTNOTFOUND;
  *pTKind = TYPEKIND(data_.types[index].kind);
  return S_OK;
}

TypeInfoImpl* TypeLibImpl::FindGuid(REFGUID guid) const {
  // GUID_NULL never matches, so a type without a GUID can't be found this way; among duplicates
  // the first wins.
  for (const auto& ti : infos_)
    if (ti->type().guid == guid && guid != GUID_NULL) return ti.get();
  return nullptr;
}

STDMETHODIMP TypeLibImpl::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) {
  if (!ppTinfo) return E_INVALIDARG;
  *ppTinfo = nullptr;
  TypeInfoImpl* ti = FindGuid(guid);
  if (!ti) return TYPE_E_ELEMENTNOTFOUND;
  *ppTinfo = ti;
  AddRef();
  return S_OK;
}

STDMETHODIMP TypeLibImpl::GetLibAttr(TLIBATTR** ppTLibAttr) {
  if (!ppTLibAttr) return E_INVALIDARG;
  // The caller hands this block back through ReleaseTLibAttr, which frees it with the matching
  // allocator.
  auto* a = static_cast<TLIBATTR*>(CoTaskMemAlloc(sizeof(TLIBATTR)));
  if (!a) return E_OUTOFMEMORY;
  std::memset(a, 0, sizeof *a);
  a->guid = data_.libid;
  a->lcid = data_.lcid;
  a->syskind = SYSKIND(data_.syskind);
  a->wMajorVerNum = data_.majorVersion;
  a->wMinorVerNum = data_.minorVersion;
  a->wLibFlags = data_.libFlags;
  *ppTLibAttr = a;
  return S_OK;
}

STDMETHODIMP_(void) TypeLibImpl::ReleaseTLibAttr(TLIBATTR* pTLibAttr) { CoTaskMemFree(pTLibAttr); }

STDMETHODIMP TypeLibImpl::GetTypeComp(ITypeComp** ppTComp) {
  if (ppTComp) *ppTComp = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TypeLibImpl::GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                           BSTR* pBstrHelpFile) {
  const std::u16string* name;
  const std::u16string* doc;
  // -1 asks for the library itself; other negative values and indexes past the last type fail
  // before any output is written.
  if (index == -1) {
    name = &data_.name;
    doc = &data_.helpString;
  } else if (index >= 0 && size_t(index) < data_.types.size()) {
    name = &data_.types[size_t(index)].name;
    doc = &data_.types[size_t(index)].helpString;
  } else {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  SetBstr(pBstrName, *name);
  // An empty help string comes back as a null BSTR, whereas the name is allocated even when empty.
  if (pBstrDocString) *pBstrDocString = doc->empty() ? nullptr : AllocBstr(*doc);
  if (pdwHelpContext) *pdwHelpContext = 0;
  if (pBstrHelpFile) *pBstrHelpFile = data_.helpFile.empty() ? nullptr : AllocBstr(data_.helpFile);
  return S_OK;
}

namespace {

// Visits every name of the library: types (memid MEMBERID_NIL), then their members and
// parameters; the visitor returns false to stop.
template <class F>
void ForEachName(const tlb::TypeLib& lib, F&& visit) {
  // Parameters are reported under their function's memid. The plain return leaves all the nested
  // loops, so one false ends the whole walk.
  for (uint32_t i = 0; i < lib.types.size(); ++i) {
    const tlb::TypeInfo& t = lib.types[i];
    if (!visit(i, MEMBERID_NIL, t.name)) return;
    for (const tlb::Func& f : t.funcs) {
      if (!visit(i, f.memid, f.name)) return;
      for (const tlb::Param& p : f.params)
        if (!visit(i, f.memid, p.name)) return;
    }
    for (const tlb::Var& v : t.vars)
      if (!visit(i, v.memid, v.name)) return;
  }
}

}  // namespace

STDMETHODIMP TypeLibImpl::IsName(LPOLESTR szNameBuf, ULONG, BOOL* pfName) {
  if (!szNameBuf || !pfName) return E_INVALIDARG;
  std::u16string want = FoldName(szNameBuf, std::char_traits<char16_t>::length(szNameBuf));
  *pfName = FALSE;
  ForEachName(data_, [&](uint32_t, MEMBERID, const std::u16string& name) {
    // Folding keeps the length, so names of unequal size can't match. Equal size also means the
    // copy fits the buffer and leaves its terminator in place.
    if (name.size() != want.size() || FoldName(name) != want) return true;
    // The caller's buffer gets the name as the library spells it (same length).
    std::memcpy(szNameBuf, name.data(), name.size() * sizeof(char16_t));
    *pfName = TRUE;
    return false;
  });
  return S_OK;
}

STDMETHODIMP TypeLibImpl::FindName(LPOLESTR szNameBuf, ULONG, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                                   USHORT* pcFound) {
  if (!szNameBuf || !ppTInfo || !rgMemId || !pcFound) return E_INVALIDARG;
  std::u16string want = FoldName(szNameBuf, std::char_traits<char16_t>::length(szNameBuf));
  USHORT found = 0;
  // On entry *pcFound is the capacity of both output arrays; a capacity of 0 stops the walk at its
  // first name.
  const USHORT max = *pcFound;
  int lastType = -1;
  ForEachName(data_, [&](uint32_t type, MEMBERID memid, const std::u16string& name) {
    if (found >= max) return false;
    // One hit per type: a member and its parameters share a name space with the type.
    if (int(type) == lastType || name.size() != want.size() || FoldName(name) != want) return true;
    // Types come in ascending order, so remembering the last hit is enough. If type 0 is named
    // Value and type 3 has a method VALUE with memid 5, searching for "value" yields MEMBERID_NIL
    // and 5, count 2.
    lastType = int(type);
    ppTInfo[found] = infos_[type].get();
    AddRef();
    rgMemId[found] = memid;
    ++found;
    return true;
  });
  *pcFound = found;
  return S_OK;
}

}  // namespace platform::typelib
