// ITypeInfo over one type of a loaded library: attributes, descriptions, names, documentation.
// Invoke and the name lookups live in invoke.cpp and dispatch_table.cpp.
#include <platform/com.h>
#include <platform/oleauto.h>

#include <cstring>

#include "typelib/dispatch_table.h"
#include "typelib/type_lib.h"

namespace platform::typelib {
namespace {

// Answers ITypeInfo calls from the parsed description that the owning library holds. Attributes,
// function and variable descriptions are built in two passes: the size is summed first, using
// TypeNodes, then a Block of that size is filled, so both passes must count alike. The caller
// gives each result back to the matching Release method, which also clears variants where there
// are any. Member lookups try the type itself and then a dispatch table built on first use.
// Reference counts are kept by the library, not by each type.
size_t TypeNodes(const tlb::TypeDesc& t) {
  size_t n = 0;
  // Counts the nodes needed beyond the TYPEDESC embedded in the fixed part. A pointer to a pointer
  // to VT_VOID gives 2: one node for the inner pointer and one for the void.
  for (const tlb::TypeDesc* d = &t; d && (d->vt == VT_PTR || d->vt == VT_SAFEARRAY); d = d->inner.get()) ++n;
  return n;
}

// Lays out FUNCDESC-style blocks: the fixed part first, then the arrays, in one allocation so
// that one CoTaskMemFree releases everything.
class Block {
 public:
  // Zero filling gives null pointers and zero values to the fields that callers leave unset.
  // Callers must check base() before the first Take.
  explicit Block(size_t bytes) : base_(static_cast<uint8_t*>(CoTaskMemAlloc(bytes))), size_(bytes) {
    if (base_) std::memset(base_, 0, bytes);
  }
  uint8_t* base() const { return base_; }
  template <class T>
  T* Take(size_t count = 1) {
    static_assert(alignof(T) <= 8, "block items are 8-aligned");
    // A function without parameters therefore gets a null parameter array.
    if (count == 0) return nullptr;
    T* p = reinterpret_cast<T*>(base_ + used_);
    // Rounding keeps the next item aligned: an item of 12 bytes advances used_ by 16.
    used_ += (sizeof(T) * count + 7) & ~size_t(7);
    return used_ <= size_ ? p : nullptr;
  }
  // Copies a description type into TYPEDESC nodes of the block.
  void FillType(const tlb::TypeDesc& from, TYPEDESC& to) {
    to.vt = from.vt;
    if ((from.vt == VT_PTR || from.vt == VT_SAFEARRAY) && from.inner) {
      // Takes one node per pointer or array level, as TypeNodes counts them. The result is used
      // unchecked, so the block must have been sized with that count.
      to.lptdesc = Take<TYPEDESC>();
      FillType(*from.inner, *to.lptdesc);
    } else if (from.vt == VT_USERDEFINED) {
      to.hreftype = from.href;
    }
  }
  // Sizes must be summed with the same rounding Take applies, or the last items would not fit.
  static size_t Round(size_t n) { return (n + 7) & ~size_t(7); }

 private:
  // There is no destructor: the memory passes to the caller, who frees it through a Release
  // method.
  uint8_t* base_;
  size_t size_;
  size_t used_ = 0;
};

// Several functions can share an id, as the get and put of a property do; the first declared is
// returned.
const tlb::Func* FindFunc(const tlb::TypeInfo& t, MEMBERID memid) {
  for (const tlb::Func& f : t.funcs)
    if (f.memid == memid) return &f;
  return nullptr;
}

const tlb::Var* FindVar(const tlb::TypeInfo& t, MEMBERID memid) {
  for (const tlb::Var& v : t.vars)
    if (v.memid == memid) return &v;
  return nullptr;
}

// The function or variable with this id: the type's own first, then inherited ones.
bool FindMember(const TypeInfoImpl& ti, MEMBERID memid, const tlb::Func*& f, const tlb::Var*& v) {
  f = FindFunc(ti.type(), memid);
  v = f ? nullptr : FindVar(ti.type(), memid);
  if (f || v) return true;
  const DispatchTable* table = nullptr;
  // May build the dispatch table on first use. A failed build is reported as member not found,
  // with f and v both null.
  if (FAILED(ti.Dispatch(&table))) return false;
  auto it = table->byId.find(memid);
  if (it == table->byId.end()) return false;
  f = it->second.front()->func;
  v = it->second.front()->var;
  return true;
}

}  // namespace

// Narrows the stored integer, real or string to the member that vt selects. A type not listed
// becomes VT_EMPTY. The VT_BSTR case allocates, so the result must be released with VariantClear.
void ConstantToVariant(const tlb::Constant& c, VARIANT* out) {
  VariantInit(out);
  out->vt = c.vt;
  switch (c.vt) {
    case VT_I1: out->cVal = CHAR(c.i); break;
    case VT_UI1: out->bVal = BYTE(c.i); break;
    case VT_I2: out->iVal = SHORT(c.i); break;
    case VT_UI2: out->uiVal = USHORT(c.i); break;
    case VT_I4: case VT_INT: out->lVal = LONG(c.i); break;
    case VT_UI4: case VT_UINT: out->ulVal = ULONG(c.i); break;
    // Both types are delivered as VT_ERROR, which stores the code in scode.
    case VT_ERROR: case VT_HRESULT: out->vt = VT_ERROR; out->scode = SCODE(c.i); break;
    case VT_I8: out->llVal = c.i; break;
    case VT_UI8: out->ullVal = ULONGLONG(c.i); break;
    // Any nonzero value becomes VARIANT_TRUE, which is -1 and not 1.
    case VT_BOOL: out->boolVal = c.i ? VARIANT_TRUE : VARIANT_FALSE; break;
    // Copied without scaling, so the constant must already count ten-thousandths, the unit of CY.
    case VT_CY: out->cyVal.int64 = c.i; break;
    case VT_R4: out->fltVal = FLOAT(c.r); break;
    case VT_R8: case VT_DATE: out->dblVal = c.r; break;
    case VT_BSTR: out->bstrVal = AllocBstr(c.s); break;
    default: out->vt = VT_EMPTY; break;
  }
}

// The index is not checked here and must be below the library's type count.
TypeInfoImpl::TypeInfoImpl(TypeLibImpl* lib, uint32_t index)
    : lib_(lib), index_(index), type_(lib->data().types[index]) {}

TypeInfoImpl::~TypeInfoImpl() = default;

TypeRef TypeInfoImpl::ref() const { return TypeRef{&lib_->data(), &type_, lib_, index_}; }

HRESULT TypeInfoImpl::Dispatch(const DispatchTable** out) const {
  // Not std::call_once: its libstdc++ form touches thread-local storage on every call, and this
  // is on every Invoke.
  if (!tableReady_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(tableMutex_);
    // Second check, for a thread that waited while another built the table. Relaxed order is
    // enough because the mutex already orders the two threads.
    if (!tableReady_.load(std::memory_order_relaxed)) {
      // A failure is kept as well: later calls return the same tableHr_ without trying again.
      tableHr_ = BuildDispatchTable(*this, table_);
      // Must come after table_ and tableHr_ are written, since a reader that sees true uses both
      // without the lock.
      tableReady_.store(true, std::memory_order_release);
    }
  }
  *out = table_.get();
  return tableHr_;
}

STDMETHODIMP TypeInfoImpl::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
    *ppv = static_cast<ITypeInfo*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Counting on the library means that holding one type keeps the whole library alive, including the
// types it refers to locally.
STDMETHODIMP_(ULONG) TypeInfoImpl::AddRef() { return lib_->AddRef(); }
STDMETHODIMP_(ULONG) TypeInfoImpl::Release() { return lib_->Release(); }

STDMETHODIMP TypeInfoImpl::GetTypeAttr(TYPEATTR** ppTypeAttr) {
  if (!ppTypeAttr) return E_INVALIDARG;
  // Alias nodes are the only variable part, so everything else fits in the fixed structure.
  Block b(Block::Round(sizeof(TYPEATTR)) + TypeNodes(type_.aliased) * Block::Round(sizeof(TYPEDESC)));
  if (!b.base()) return E_OUTOFMEMORY;
  TYPEATTR* a = b.Take<TYPEATTR>();
  a->guid = type_.guid;
  a->lcid = lib_->data().lcid;
  a->memidConstructor = MEMBERID_NIL;
  a->memidDestructor = MEMBERID_NIL;
  // A direct cast, so TypeKind must use the same numbers as TYPEKIND. RegisterTypeLib relies on
  // the reverse cast.
  a->typekind = TYPEKIND(type_.kind);
  a->cFuncs = WORD(type_.funcs.size());
  a->cVars = WORD(type_.vars.size());
  a->cImplTypes = WORD(type_.impls.size());
  bool iface = type_.kind == tlb::TypeKind::Interface || type_.kind == tlb::TypeKind::Dispatch;
  // A dispinterface is called through IDispatch's seven slots.
  WORD slots = type_.kind == tlb::TypeKind::Dispatch ? 7 : type_.vtableSlots;
  // The size is in bytes: seven slots of 8-byte pointers give 56.
  a->cbSizeVft = iface ? WORD(slots * sizeof(void*)) : 0;
  a->cbSizeInstance = iface || type_.kind == tlb::TypeKind::CoClass ? sizeof(void*) : 4;
  a->cbAlignment = iface ? alignof(void*) : 4;
  a->wTypeFlags = type_.typeFlags;
  a->wMajorVerNum = type_.majorVersion;
  a->wMinorVerNum = type_.minorVersion;
  // For other kinds tdescAlias stays zero from the block's initial fill.
  if (type_.kind == tlb::TypeKind::Alias) b.FillType(type_.aliased, a->tdescAlias);
  *ppTypeAttr = a;
  return S_OK;
}

STDMETHODIMP_(void) TypeInfoImpl::ReleaseTypeAttr(TYPEATTR* pTypeAttr) { CoTaskMemFree(pTypeAttr); }

STDMETHODIMP TypeInfoImpl::GetTypeComp(ITypeComp** ppTComp) {
  if (ppTComp) *ppTComp = nullptr;
  return E_NOTIMPL;
}

// The caller must return the result to ReleaseFuncDesc, because default values can own strings
// outside the block.
STDMETHODIMP TypeInfoImpl::GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) {
  if (!ppFuncDesc) return E_INVALIDARG;
  if (index >= type_.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
  const tlb::Func& f = type_.funcs[index];
  // For QueryInterface in stdole the result adds 0 nodes, riid 1 and ppvObj 2, so nodes is 3 and
  // defaults is 0.
  size_t nodes = TypeNodes(f.result), defaults = 0;
  for (const tlb::Param& p : f.params) {
    nodes += TypeNodes(p.type);
    if (p.flags & PARAMFLAG_FHASDEFAULT) ++defaults;
  }
  Block b(Block::Round(sizeof(FUNCDESC)) + f.params.size() * Block::Round(sizeof(ELEMDESC)) +
          defaults * Block::Round(sizeof(PARAMDESCEX)) + nodes * Block::Round(sizeof(TYPEDESC)));
  if (!b.base()) return E_OUTOFMEMORY;
  FUNCDESC* d = b.Take<FUNCDESC>();
  d->memid = f.memid;
  d->funckind = FUNCKIND(f.funckind);
  d->invkind = INVOKEKIND(f.invkind);
  d->callconv = CALLCONV(f.callconv);
  d->cParams = SHORT(f.params.size());
  d->cParamsOpt = f.optionalCount;
  // Slots become byte offsets, so slot 3 is 24 with 8-byte pointers. A negative slot is reported
  // as 0.
  d->oVft = f.vtableSlot >= 0 ? SHORT(f.vtableSlot * sizeof(void*)) : 0;
  d->wFuncFlags = f.funcFlags;
  d->lprgelemdescParam = b.Take<ELEMDESC>(f.params.size());
  b.FillType(f.result, d->elemdescFunc.tdesc);
  for (size_t i = 0; i < f.params.size(); ++i) {
    const tlb::Param& p = f.params[i];
    ELEMDESC& e = d->lprgelemdescParam[i];
    b.FillType(p.type, e.tdesc);
    e.paramdesc.wParamFlags = p.flags;
    // Must test the same flag as the counting loop above, which reserved the space for this item.
    if (p.flags & PARAMFLAG_FHASDEFAULT) {
      e.paramdesc.pparamdescex = b.Take<PARAMDESCEX>();
      e.paramdesc.pparamdescex->cBytes = sizeof(PARAMDESCEX);
      ConstantToVariant(p.defaultValue, &e.paramdesc.pparamdescex->varDefaultValue);
    }
  }
  *ppFuncDesc = d;
  return S_OK;
}

// Defaults are cleared before the block is freed, since they live inside it. The loop trusts
// cParams and the flags, so callers must not alter the description.
STDMETHODIMP_(void) TypeInfoImpl::ReleaseFuncDesc(FUNCDESC* d) {
  if (!d) return;
  for (SHORT i = 0; i < d->cParams; ++i) {
    PARAMDESC& p = d->lprgelemdescParam[i].paramdesc;
    if ((p.wParamFlags & PARAMFLAG_FHASDEFAULT) && p.pparamdescex) VariantClear(&p.pparamdescex->varDefaultValue);
  }
  CoTaskMemFree(d);
}

STDMETHODIMP TypeInfoImpl::GetVarDesc(UINT index, VARDESC** ppVarDesc) {
  if (!ppVarDesc) return E_INVALIDARG;
  if (index >= type_.vars.size()) return TYPE_E_ELEMENTNOTFOUND;
  const tlb::Var& v = type_.vars[index];
  bool isConst = v.varkind == VAR_CONST;
  // Room for a VARIANT is reserved only for constants, matching the condition that fills
  // lpvarValue below.
  Block b(Block::Round(sizeof(VARDESC)) + (isConst ? Block::Round(sizeof(VARIANT)) : 0) +
          TypeNodes(v.type) * Block::Round(sizeof(TYPEDESC)));
  if (!b.base()) return E_OUTOFMEMORY;
  VARDESC* d = b.Take<VARDESC>();
  d->memid = v.memid;
  d->varkind = VARKIND(v.varkind);
  d->wVarFlags = v.varFlags;
  b.FillType(v.type, d->elemdescVar.tdesc);
  if (isConst) {
    d->lpvarValue = b.Take<VARIANT>();
    ConstantToVariant(v.value, d->lpvarValue);
  }
  *ppVarDesc = d;
  return S_OK;
}

STDMETHODIMP_(void) TypeInfoImpl::ReleaseVarDesc(VARDESC* d) {
  if (!d) return;
  // varkind has to be tested first, because lpvarValue shares a union with oInst and is a pointer
  // only for constants.
  if (d->varkind == VAR_CONST && d->lpvarValue) VariantClear(d->lpvarValue);
  CoTaskMemFree(d);
}

STDMETHODIMP TypeInfoImpl::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
  if (!rgBstrNames || !pcNames) return E_INVALIDARG;
  *pcNames = 0;
  const tlb::Func* f = nullptr;
  const tlb::Var* v = nullptr;
  if (!FindMember(*this, memid, f, v)) return TYPE_E_ELEMENTNOTFOUND;
  UINT n = 0;
  // The member's own name comes first, followed by its parameters. With cMaxNames 0 the call
  // succeeds and reports no names.
  if (n < cMaxNames) rgBstrNames[n++] = AllocBstr(f ? f->name : v->name);
  if (f) {
    // Unnamed parameters are skipped, not left as gaps: for parameters a, unnamed, b the array
    // holds the member name, a, b.
    for (const tlb::Param& p : f->params)
      if (n < cMaxNames && !p.name.empty()) rgBstrNames[n++] = AllocBstr(p.name);
  }
  *pcNames = n;
  return S_OK;
}

// The handle is meaningful only to this library; GetRefTypeInfo turns it into a type.
STDMETHODIMP TypeInfoImpl::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
  if (!pRefType) return E_INVALIDARG;
  if (index >= type_.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
  *pRefType = type_.impls[index].href;
  return S_OK;
}

STDMETHODIMP TypeInfoImpl::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
  if (!pImplTypeFlags) return E_INVALIDARG;
  if (index >= type_.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
  *pImplTypeFlags = type_.impls[index].flags;
  return S_OK;
}

STDMETHODIMP TypeInfoImpl::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                            DWORD* pdwHelpContext, BSTR* pBstrHelpFile) {
  const std::u16string* name = nullptr;
  const std::u16string* doc = nullptr;
  if (memid == MEMBERID_NIL) {
    name = &type_.name;
    doc = &type_.helpString;
  } else {
    const tlb::Func* f = nullptr;
    const tlb::Var* v = nullptr;
    // The result can be ignored because FindMember leaves both pointers null when it finds
    // nothing.
    FindMember(*this, memid, f, v);
    if (f) {
      name = &f->name;
      doc = &f->helpString;
    } else if (v) {
      name = &v->name;
      doc = &v->helpString;
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
  }
  SetBstr(pBstrName, *name);
  // An empty text is returned as a null BSTR, not as an allocated empty one.
  if (pBstrDocString) *pBstrDocString = doc->empty() ? nullptr : AllocBstr(*doc);
  if (pdwHelpContext) *pdwHelpContext = 0;
  // The help file belongs to the library, so every type and member reports the same one.
  const std::u16string& helpFile = lib_->data().helpFile;
  if (pBstrHelpFile) *pBstrHelpFile = helpFile.empty() ? nullptr : AllocBstr(helpFile);
  return S_OK;
}

STDMETHODIMP TypeInfoImpl::GetDllEntry(MEMBERID, INVOKEKIND, BSTR* pBstrDllName, BSTR* pBstrName, WORD* pwOrdinal) {
  if (pBstrDllName) *pBstrDllName = nullptr;
  if (pBstrName) *pBstrName = nullptr;
  if (pwOrdinal) *pwOrdinal = 0;
  return TYPE_E_BADMODULEKIND;  // only module types have entry points
}

STDMETHODIMP TypeInfoImpl::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_INVALIDARG;
  *ppTInfo = nullptr;
  TypeRef r;
  // The handle may name a type in an imported library, so the result comes from r.owner and not
  // from lib_.
  HRESULT hr = ResolveRef(lib_->data(), lib_, hRefType, r);
  if (FAILED(hr)) return hr;
  *ppTInfo = r.owner->info(r.index);
  (*ppTInfo)->AddRef();
  return S_OK;
}

STDMETHODIMP TypeInfoImpl::AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) {
  if (ppv) *ppv = nullptr;
  return TYPE_E_BADMODULEKIND;
}

STDMETHODIMP TypeInfoImpl::CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) {
  if (!ppvObj) return E_INVALIDARG;
  *ppvObj = nullptr;
  // Only a coclass carries a GUID that can serve as the class id below. Creation is limited to
  // in-process servers.
  if (type_.kind != tlb::TypeKind::CoClass) return TYPE_E_WRONGTYPEKIND;
  return CoCreateInstance(type_.guid, pUnkOuter, CLSCTX_INPROC_SERVER, riid, ppvObj);
}

STDMETHODIMP TypeInfoImpl::GetMops(MEMBERID, BSTR* pBstrMops) {
  if (!pBstrMops) return E_INVALIDARG;
  *pBstrMops = nullptr;
  return S_OK;
}

STDMETHODIMP TypeInfoImpl::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
  if (!ppTLib) return E_INVALIDARG;
  *ppTLib = lib_;
  // This reference is the caller's. It goes to the same count that the type's own AddRef uses.
  lib_->AddRef();
  if (pIndex) *pIndex = index_;
  return S_OK;
}

}  // namespace platform::typelib
