// ITypeInfo::Invoke: late-bound calls through a type description. Vtable functions are called
// through libffi with the arguments mapped, coerced and defaulted as automation clients expect;
// dispinterface members go to the object's own IDispatch::Invoke.
#include <platform/errorinfo.h>
#include <platform/oleauto.h>

#include <cstring>
#include <new>

#include "typelib/dispatch_table.h"

namespace platform::typelib {
namespace {

// Call-local arrays that stay on the stack for the usual parameter counts.
// Only the n elements in use are constructed.
template <class T, size_t N>
class StackBuf {
 public:
  explicit StackBuf(size_t n) : n_(n) {
    p_ = n <= N ? reinterpret_cast<T*>(local_) : (heap_ = std::make_unique<Storage[]>(n)).get()->data();
    for (size_t i = 0; i < n; ++i) new (&p_[i]) T();
  }
  ~StackBuf() {
    for (size_t i = 0; i < n_; ++i) p_[i].~T();
  }
  StackBuf(const StackBuf&) = delete;
  StackBuf& operator=(const StackBuf&) = delete;
  T& operator[](size_t i) { return p_[i]; }

 private:
  struct Storage {
    alignas(T) unsigned char bytes[sizeof(T)];
    T* data() { return reinterpret_cast<T*>(bytes); }
  };
  alignas(T) unsigned char local_[N * sizeof(T)];
  std::unique_ptr<Storage[]> heap_;
  size_t n_;
  T* p_;
};

// One parameter's storage during a call; the temporary is cleared when the call ends.
struct Slot {
  VARIANT temp;
  void* ptr;
  VARIANT* writeback;  // a caller's VT_BYREF|VT_VARIANT that receives temp after the call
  Slot() : ptr(nullptr), writeback(nullptr) {
    temp.vt = VT_EMPTY;
    temp.llVal = 0;
  }
  ~Slot() {
    if (temp.vt != VT_EMPTY) VariantClear(&temp);
  }
};

bool NeedsQuery(const ParamPlan& p) {
  return p.isInterface && p.iid != IID_IUnknown && p.iid != IID_IDispatch;
}

bool IsMissing(const VARIANT* a) { return !a || (a->vt == VT_ERROR && a->scode == DISP_E_PARAMNOTFOUND); }

void ZeroOf(VARTYPE vt, VARIANT& v) {
  v.vt = vt;
  v.llVal = 0;
}

// Makes `out` hold the argument as the parameter's type `target` (no VT_BYREF).
HRESULT Coerce(const VARIANT* a, const ParamPlan& p, VARTYPE target, VARIANT& out) {
  if (NeedsQuery(p)) {
    // An interface parameter gets the interface it declares, not just any IUnknown.
    const VARIANT* v = a->vt == (VT_BYREF | VT_VARIANT) && a->pvarVal ? a->pvarVal : a;
    IUnknown* unk = nullptr;
    switch (v->vt) {
      case VT_UNKNOWN: case VT_DISPATCH: unk = v->punkVal; break;
      case VT_UNKNOWN | VT_BYREF: case VT_DISPATCH | VT_BYREF: unk = v->ppunkVal ? *v->ppunkVal : nullptr; break;
      case VT_EMPTY: case VT_NULL: break;
      default: return DISP_E_TYPEMISMATCH;
    }
    ZeroOf(VT_UNKNOWN, out);
    if (unk && FAILED(unk->QueryInterface(p.iid, reinterpret_cast<void**>(&out.punkVal)))) {
      out.punkVal = nullptr;
      return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
  }
  HRESULT hr;
  if (a->vt & VT_BYREF) {
    hr = VariantCopyInd(&out, a);
    if (SUCCEEDED(hr) && out.vt != target) hr = VariantChangeType(&out, &out, 0, target);
  } else {
    hr = VariantChangeType(&out, a, 0, target);
  }
  if (FAILED(hr)) {
    VariantClear(&out);
    return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

void FillException(void* instance, REFIID iid, HRESULT hr, EXCEPINFO* ei) {
  std::memset(ei, 0, sizeof *ei);
  ei->scode = hr;
  auto* unk = static_cast<IUnknown*>(instance);
  RefPtr<ISupportErrorInfo> support;
  if (FAILED(unk->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.Receive()))) || !support)
    return;
  if (support->InterfaceSupportsErrorInfo(iid) != S_OK) return;
  RefPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Receive()) != S_OK || !info) return;
  info->GetSource(&ei->bstrSource);
  info->GetDescription(&ei->bstrDescription);
  info->GetHelpFile(&ei->bstrHelpFile);
  info->GetHelpContext(&ei->dwHelpContext);
}

// Prepares the parameter that argument `arg` (index s of rgvarg, or null when omitted) fills.
HRESULT PrepareParam(const ParamPlan& p, const VARIANT* arg, Slot& slot, void*& avalue) {
  const bool byref = (p.vt & VT_BYREF) != 0;
  const VARTYPE base = VARTYPE(p.vt & ~VT_BYREF);
  if (IsMissing(arg)) {
    if (!p.omittable) return DISP_E_PARAMNOTOPTIONAL;
    if (p.defaultValue->vt != VT_EMPTY) {
      HRESULT hr = VariantCopy(&slot.temp, p.defaultValue.get());
      if (FAILED(hr)) return hr;
    } else if (base == VT_VARIANT) {
      slot.temp.vt = VT_ERROR;
      slot.temp.scode = DISP_E_PARAMNOTFOUND;
    } else {
      ZeroOf(base, slot.temp);
    }
    if (byref) {
      slot.ptr = base == VT_VARIANT ? static_cast<void*>(&slot.temp) : &slot.temp.llVal;
      avalue = &slot.ptr;
    } else {
      avalue = base == VT_VARIANT ? static_cast<void*>(&slot.temp) : &slot.temp.llVal;
    }
    return S_OK;
  }

  if (!byref) {
    if (base == VT_VARIANT) {
      // Script engines hand variables over as VT_BYREF|VT_VARIANT: the callee gets the value.
      // Either way the caller keeps ownership.
      const VARIANT* v = arg->vt == (VT_BYREF | VT_VARIANT) ? arg->pvarVal : arg;
      if (!v) return E_INVALIDARG;
      avalue = const_cast<VARIANT*>(v);
      return S_OK;
    }
    const VARIANT* a = arg->vt == (VT_BYREF | VT_VARIANT) ? arg->pvarVal : arg;
    if (!a || ((a->vt & VT_BYREF) && !a->byref)) return E_INVALIDARG;
    if (!NeedsQuery(p)) {
      if (a->vt == base) {
        avalue = const_cast<LONGLONG*>(&a->llVal);
        return S_OK;
      }
      if (a->vt == (base | VT_BYREF) && a->byref) {
        avalue = a->byref;
        return S_OK;
      }
    }
    HRESULT hr = Coerce(a, p, base, slot.temp);
    if (FAILED(hr)) return hr;
    avalue = &slot.temp.llVal;
    return S_OK;
  }

  // By reference: the caller's own storage when its type is exactly the parameter's.
  if (arg->vt == p.vt) {
    if (!arg->byref) return E_INVALIDARG;
    slot.ptr = arg->byref;
    avalue = &slot.ptr;
    return S_OK;
  }
  if ((arg->vt & VT_BYREF) && !arg->byref) return E_INVALIDARG;
  const bool out = (p.flags & PARAMFLAG_FOUT) != 0;
  if (base == VT_VARIANT) {
    if (out) return DISP_E_TYPEMISMATCH;  // an [out] VARIANT* needs the caller's VT_BYREF|VT_VARIANT
    slot.ptr = const_cast<VARIANT*>(arg);
    avalue = &slot.ptr;
    return S_OK;
  }
  if (arg->vt == (VT_BYREF | VT_VARIANT)) {
    // Script engines pass every by-reference argument as a VARIANT*: call with a temporary of
    // the declared type and store it back into the caller's VARIANT afterwards.
    const VARIANT* inner = arg->pvarVal;
    if ((p.flags & PARAMFLAG_FIN) && (inner->vt & VT_BYREF) && !inner->byref) return E_INVALIDARG;
    if (p.flags & PARAMFLAG_FIN) {
      HRESULT hr = Coerce(arg->pvarVal, p, base, slot.temp);
      if (FAILED(hr)) return hr;
      if (NeedsQuery(p)) slot.temp.vt = base;
    } else {
      ZeroOf(base, slot.temp);
    }
    slot.writeback = arg->pvarVal;
    slot.ptr = &slot.temp.llVal;
    avalue = &slot.ptr;
    return S_OK;
  }
  if (out) return DISP_E_TYPEMISMATCH;
  // An [in] T* given a plain value: pass a pointer to a converted copy.
  HRESULT hr = Coerce(arg, p, base, slot.temp);
  if (FAILED(hr)) return hr;
  slot.ptr = &slot.temp.llVal;
  avalue = &slot.ptr;
  return S_OK;
}

}  // namespace

HRESULT InvokeVtable(const tlb::Func& func, const FuncPlan& plan, REFIID iid, void* instance, DISPPARAMS* dp,
                     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  const size_t nParams = plan.params.size();
  const size_t nIn = plan.inParams.size();
  const UINT cArgs = dp->cArgs, cNamed = dp->cNamedArgs, cPos = cArgs - cNamed;
  if (cNamed && nIn == 0) return DISP_E_NONAMEDARGS;
  if (cArgs > nIn) return DISP_E_BADPARAMCOUNT;

  // Which rgvarg element fills each parameter: positional ones in reverse order, then named.
  StackBuf<int, 16> source(nParams);
  for (size_t i = 0; i < nParams; ++i) source[i] = -1;
  for (UINT j = 0; j < cPos; ++j) source[size_t(plan.inParams[j])] = int(cArgs - 1 - j);
  const bool isPut = (func.invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) != 0;
  for (UINT k = 0; k < cNamed; ++k) {
    DISPID id = dp->rgdispidNamedArgs[k];
    int target = -1;
    if (id == DISPID_PROPERTYPUT) {
      if (isPut && nIn) target = plan.inParams.back();
    } else if (id >= 0 && size_t(id) < nParams && int(id) != plan.retval && int(id) != plan.lcid) {
      target = int(id);
    }
    if (target < 0 || source[size_t(target)] != -1) {
      if (puArgErr) *puArgErr = k;
      return DISP_E_PARAMNOTFOUND;
    }
    source[size_t(target)] = int(k);
  }
  if (cNamed == 0 && int(cPos) < plan.required) return DISP_E_BADPARAMCOUNT;

  StackBuf<Slot, 16> slots(nParams);
  StackBuf<void*, 17> avalues(nParams + 1);
  avalues[0] = &instance;
  for (size_t i = 0; i < nParams; ++i) {
    const ParamPlan& p = *plan.params[i];
    Slot& slot = slots[i];
    if (int(i) == plan.retval) {
      VARTYPE t = VARTYPE(p.vt & ~VT_BYREF);
      if (t == VT_VARIANT) {
        slot.ptr = &slot.temp;
      } else {
        ZeroOf(t, slot.temp);
        slot.ptr = &slot.temp.llVal;
      }
      avalues[i + 1] = &slot.ptr;
      continue;
    }
    if (int(i) == plan.lcid) {
      ZeroOf(VT_UI4, slot.temp);
      slot.temp.ulVal = LOCALE_USER_DEFAULT;
      avalues[i + 1] = &slot.temp.llVal;
      continue;
    }
    int s = source[i];
    HRESULT hr = PrepareParam(p, s >= 0 ? &dp->rgvarg[s] : nullptr, slot, avalues[i + 1]);
    if (FAILED(hr)) {
      if (puArgErr && s >= 0) *puArgErr = UINT(s);
      return hr;
    }
  }

  void** vtbl = *static_cast<void***>(instance);
  VARIANT ret;
  CallPrepared(const_cast<ffi_cif*>(&plan.cif), vtbl[func.vtableSlot], &avalues[0], &ret, plan.resultVt);
  if (plan.resultVt == VT_HRESULT && FAILED(ret.lVal)) {
    if (!pExcepInfo) return ret.lVal;  // nowhere to report it: the method's own code is kept
    FillException(instance, iid, ret.lVal, pExcepInfo);
    return DISP_E_EXCEPTION;
  }
  for (size_t i = 0; i < nParams; ++i) {
    Slot& slot = slots[i];
    if (!slot.writeback) continue;
    VariantClear(slot.writeback);
    *slot.writeback = slot.temp;
    slot.temp.vt = VT_EMPTY;
  }
  if (pVarResult) {
    if (plan.retval >= 0) {
      *pVarResult = slots[size_t(plan.retval)].temp;
      slots[size_t(plan.retval)].temp.vt = VT_EMPTY;
    } else if (plan.resultVt != VT_HRESULT && plan.resultVt != VT_VOID) {
      *pVarResult = ret;
    } else {
      VariantInit(pVarResult);
    }
  }
  return S_OK;
}

STDMETHODIMP TypeInfoImpl::Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* dp, VARIANT* pVarResult,
                                  EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  if (!pvInstance || !dp) return E_INVALIDARG;
  if ((dp->cArgs && !dp->rgvarg) || dp->cNamedArgs > dp->cArgs || (dp->cNamedArgs && !dp->rgdispidNamedArgs))
    return E_INVALIDARG;
  const DispatchTable* table = nullptr;
  HRESULT hr = Dispatch(&table);
  if (FAILED(hr)) return hr;
  auto it = table->byId.find(memid);
  if (it == table->byId.end()) return DISP_E_MEMBERNOTFOUND;
  const Member* m = nullptr;
  for (const Member* c : it->second) {
    if ((c->func && (c->func->invkind & wFlags)) ||
        (c->var && (wFlags & (DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)))) {
      m = c;
      break;
    }
  }
  if (!m) return DISP_E_MEMBERNOTFOUND;
  if (!m->automation) return DISP_E_MEMBERNOTFOUND;
  if (type_.kind == tlb::TypeKind::Dispatch || m->var || m->func->funckind == FUNC_DISPATCH) {
    // A dispinterface member exists only behind the object's own IDispatch. An object whose
    // IDispatch answers through this same dispinterface would come straight back: refuse that
    // instead of recursing without end.
    if (m->var && m->var->varkind == VAR_CONST) return DISP_E_MEMBERNOTFOUND;
    static thread_local const void* forwarding = nullptr;
    if (forwarding == pvInstance) return DISP_E_MEMBERNOTFOUND;
    const void* outer = forwarding;
    forwarding = pvInstance;
    hr = static_cast<IDispatch*>(pvInstance)->Invoke(memid, IID_NULL, LOCALE_USER_DEFAULT, wFlags, dp, pVarResult,
                                                     pExcepInfo, puArgErr);
    forwarding = outer;
    return hr;
  }
  if (!m->plan->callable) return FAILED(m->plan->status) ? m->plan->status : DISP_E_MEMBERNOTFOUND;
  return InvokeVtable(*m->func, *m->plan, type_.guid, pvInstance, dp, pVarResult, pExcepInfo, puArgErr);
}

}  // namespace platform::typelib
