// VariantInit, VariantClear, VariantCopy, VariantCopyInd and VarBstrCat.
#include <platform/oleauto.h>

#include <cstring>

#include "oleaut/owned_bstr.h"
#include "oleaut/variant_types.h"

namespace {

using oleaut::CopyBstr;

// Fills *out (which holds nothing) with a copy of the by-value VARIANT *src.
HRESULT CopyValue(VARIANT* out, const VARIANT* src) {
  std::memcpy(static_cast<void*>(out), src, sizeof(VARIANT));
  VARTYPE vt = V_VT(src);
  if (vt & VT_BYREF) return S_OK;
  if (vt & VT_ARRAY) {
    V_VT(out) = VT_EMPTY;
    SAFEARRAY* copy = nullptr;
    HRESULT hr = SafeArrayCopy(V_ARRAY(src), &copy);
    if (FAILED(hr)) return hr;
    V_VT(out) = vt;
    V_ARRAY(out) = copy;
    return S_OK;
  }
  switch (vt) {
    case VT_BSTR:
      if (V_BSTR(src) && !(V_BSTR(out) = CopyBstr(V_BSTR(src)))) {
        V_VT(out) = VT_EMPTY;
        return E_OUTOFMEMORY;
      }
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (V_UNKNOWN(src)) V_UNKNOWN(src)->AddRef();
      break;
    default:
      break;
  }
  return S_OK;
}

// The address a by-reference VARIANT points at, and the size of what lies there.
size_t ReferencedSize(VARTYPE base) {
  if (base == VT_BSTR) return sizeof(BSTR);
  if (base == VT_UNKNOWN || base == VT_DISPATCH) return sizeof(IUnknown*);
  return oleaut::ElementSize(base);
}

// Builds in *out a by-value copy of what the by-reference *src points at.
HRESULT CopyReferenced(VARIANT* out, const VARIANT* src) {
  VARTYPE vt = V_VT(src) & ~VT_BYREF;
  if (!V_BYREF(src)) return E_INVALIDARG;
  if (vt == VT_VARIANT) {
    const VARIANT* inner = V_VARIANTREF(src);
    if (V_VT(inner) == (VT_VARIANT | VT_BYREF)) return E_INVALIDARG;
    if (V_VT(inner) & VT_BYREF) return CopyReferenced(out, inner);
    return CopyValue(out, inner);
  }
  VARIANT shallow;
  std::memset(static_cast<void*>(&shallow), 0, sizeof(shallow));
  V_VT(&shallow) = vt;
  if (vt & VT_ARRAY) {
    V_ARRAY(&shallow) = *V_ARRAYREF(src);
  } else if (vt == VT_DECIMAL) {
    DECIMAL value = *V_DECIMALREF(src);
    V_DECIMAL(&shallow) = value;
    V_VT(&shallow) = VT_DECIMAL;
  } else {
    std::memcpy(&V_I8(&shallow), V_BYREF(src), ReferencedSize(vt));
  }
  return CopyValue(out, &shallow);
}

}  // namespace

void WINAPI VariantInit(VARIANTARG* pvarg) {
  if (pvarg) V_VT(pvarg) = VT_EMPTY;
}

HRESULT STDAPICALLTYPE VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  VARTYPE vt = V_VT(pvarg);
  if (!oleaut::IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(V_ARRAY(pvarg));
      if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
      SysFreeString(V_BSTR(pvarg));
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      if (V_UNKNOWN(pvarg)) V_UNKNOWN(pvarg)->Release();
    }
  }
  V_VT(pvarg) = VT_EMPTY;
  return S_OK;
}

HRESULT STDAPICALLTYPE VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!oleaut::IsValidVariantType(V_VT(pvargSrc))) return DISP_E_BADVARTYPE;
  // Copy first, so that a failure leaves the destination as it was.
  oleaut::ScopedVariant copy;
  HRESULT hr = CopyValue(copy.get(), pvargSrc);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  copy.DetachTo(pvargDest);
  return S_OK;
}

HRESULT STDAPICALLTYPE VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  VARTYPE vt = V_VT(pvargSrc);
  if (!oleaut::IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  if (!(vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  oleaut::ScopedVariant copy;
  HRESULT hr = CopyReferenced(copy.get(), pvargSrc);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvarDest);
  if (FAILED(hr)) return hr;
  copy.DetachTo(pvarDest);
  return S_OK;
}

HRESULT STDAPICALLTYPE VarBstrCat(BSTR bstrLeft, BSTR bstrRight, LPBSTR pbstrResult) {
  if (!pbstrResult) return E_INVALIDARG;
  UINT left = SysStringByteLen(bstrLeft);
  UINT right = SysStringByteLen(bstrRight);
  if (uint64_t(left) + right > 0xFFFFFFF0u) return E_OUTOFMEMORY;
  BSTR result = SysAllocStringByteLen(nullptr, left + right);
  if (!result) return E_OUTOFMEMORY;
  char* bytes = reinterpret_cast<char*>(result);
  if (left) std::memcpy(bytes, bstrLeft, left);
  if (right) std::memcpy(bytes + left, bstrRight, right);
  *pbstrResult = result;
  return S_OK;
}
