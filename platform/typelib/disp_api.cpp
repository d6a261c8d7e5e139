// The Disp* helpers and ITypeInfo::GetIDsOfNames.
#include <platform/oleauto.h>

#include "typelib/dispatch_table.h"

using namespace platform::typelib;

// The first name is looked up in byName to get the member. The other names are matched against the
// parameters of every function that shares its memid, since a property's get and put accessors may
// share one. A parameter name that is not found makes the result DISP_E_UNKNOWNNAME, but the
// remaining names are still resolved.
STDMETHODIMP TypeInfoImpl::GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) {
  if (!rgszNames || !pMemId) return E_INVALIDARG;
  if (cNames == 0) return S_OK;
  // Filling the array first leaves defined ids on the failure paths below, and the parameter
  // search relies on MEMBERID_NIL meaning not found yet.
  for (UINT i = 0; i < cNames; ++i) pMemId[i] = MEMBERID_NIL;
  if (!rgszNames[0]) return E_INVALIDARG;
  const DispatchTable* table = nullptr;
  HRESULT hr = Dispatch(&table);
  if (FAILED(hr)) return hr;
  auto it = table->byName.find(FoldName(rgszNames[0], std::char_traits<char16_t>::length(rgszNames[0])));
  if (it == table->byName.end()) return DISP_E_UNKNOWNNAME;
  const MEMBERID memid = it->second->memid;
  pMemId[0] = memid;
  // The following names are parameters: their DISPIDs are their positions.
  hr = S_OK;
  // at() cannot throw here: BuildDispatchTable puts a member into byId before it puts it into
  // byName.
  const auto& candidates = table->byId.at(memid);
  for (UINT n = 1; n < cNames; ++n) {
    if (!rgszNames[n]) return E_INVALIDARG;
    std::u16string want = FoldName(rgszNames[n], std::char_traits<char16_t>::length(rgszNames[n]));
    for (const Member* m : candidates) {
      if (!m->func) continue;
      const auto& params = m->func->params;
      // The first match wins. Positions count all declared parameters, as InvokeVtable does for
      // named arguments: for f(a, b), the names {f, b} give {memid of f, 1}.
      for (size_t i = 0; i < params.size() && pMemId[n] == MEMBERID_NIL; ++i)
        if (params[i].name.size() == want.size() && FoldName(params[i].name) == want) pMemId[n] = MEMBERID(i);
    }
    if (pMemId[n] == MEMBERID_NIL) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

STDAPI DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

STDAPI DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                  VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->Invoke(_this, dispidMember, wFlags, pparams, pvarResult, pexcepinfo, puArgErr);
}

STDAPI DispGetParam(DISPPARAMS* pdispparams, UINT position, VARTYPE vtTarg, VARIANT* pvarResult, UINT* puArgErr) {
  if (!pdispparams || !pvarResult) return E_INVALIDARG;
  if ((pdispparams->cArgs && !pdispparams->rgvarg) || pdispparams->cNamedArgs > pdispparams->cArgs ||
      (pdispparams->cNamedArgs && !pdispparams->rgdispidNamedArgs))
    return E_INVALIDARG;
  // A named argument for the position wins; otherwise positional ones count from the end.
  int index = -1;
  // Named arguments sit at the front of rgvarg in the order of their DISPIDs, so k is also the
  // rgvarg index. If a DISPID is repeated, the last one is used.
  for (UINT k = 0; k < pdispparams->cNamedArgs; ++k)
    if (pdispparams->rgdispidNamedArgs[k] == DISPID(position)) index = int(k);
  UINT positional = pdispparams->cArgs - pdispparams->cNamedArgs;
  // With three arguments of which one is named, positional is 2: position 0 maps to index 2 and
  // position 1 to index 1, while index 0 belongs to the named one.
  if (index < 0 && position < positional) index = int(pdispparams->cArgs - 1 - position);
  if (index < 0) return DISP_E_PARAMNOTFOUND;
  // The result is initialised, not cleared, so whatever it held before is not released.
  VariantInit(pvarResult);
  HRESULT hr = VariantChangeType(pvarResult, &pdispparams->rgvarg[index], 0, vtTarg);
  if (FAILED(hr)) {
    // The index reported is the one in rgvarg, not the requested position.
    if (puArgErr) *puArgErr = UINT(index);
    return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

// With an instance, oVft is a byte offset into its vtable; without one, it is the function's
// address. S_OK says only that the call was made: a failing HRESULT from the callee arrives in
// pvargResult.
STDAPI DispCallFunc(void* pvInstance, ULONG_PTR oVft, CALLCONV cc, VARTYPE vtReturn, UINT cActuals, VARTYPE* prgvt,
                    VARIANTARG** prgpvarg, VARIANT* pvargResult) {
  // One calling convention on this machine: the C ABI, which all of these name.
  if (cc != CC_STDCALL && cc != CC_CDECL && cc != CC_SYSCALL && cc != CC_FASTCALL) return DISP_E_BADCALLEE;
  if (cActuals && (!prgvt || !prgpvarg)) return E_INVALIDARG;
  if (!pvInstance && !oVft) return E_INVALIDARG;
  if (vtReturn == VT_DECIMAL || vtReturn == VT_RECORD) return DISP_E_BADVARTYPE;
  const size_t self = pvInstance ? 1 : 0, n = cActuals + self;
  std::vector<ffi_type*> types(n);
  std::vector<void*> values(n);
  if (pvInstance) {
    types[0] = &ffi_type_pointer;
    // libffi takes the address of each argument value, hence the address of the local pointer.
    values[0] = &pvInstance;
  }
  for (UINT i = 0; i < cActuals; ++i) {
    VARTYPE vt = prgvt[i];
    if (!prgpvarg[i]) return E_INVALIDARG;
    if (vt == VT_DECIMAL || vt == VT_RECORD) return DISP_E_BADVARTYPE;
    ArgClass cls = ClassOf(vt);
    types[self + i] = FfiTypeOf(cls, vt);
    // A VARIANT by value is passed whole; other types are read from the start of the union,
    // according to prgvt and not the argument's own vt.
    values[self + i] = cls == ArgClass::Variant ? static_cast<void*>(prgpvarg[i]) : &prgpvarg[i]->llVal;
  }
  ffi_type* rtype = vtReturn == VT_EMPTY || vtReturn == VT_VOID ? &ffi_type_void : FfiTypeOf(ClassOf(vtReturn), vtReturn);
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(n), rtype, types.data()) != FFI_OK) return DISP_E_BADCALLEE;
  // With 8-byte pointers, offset 24 selects slot 3, the first after IUnknown's.
  void* fn = pvInstance ? (*static_cast<void***>(pvInstance))[oVft / sizeof(void*)] : reinterpret_cast<void*>(oVft);
  VARIANT ignored;
  CallPrepared(&cif, fn, values.data(), pvargResult ? pvargResult : &ignored, vtReturn);
  return S_OK;
}
