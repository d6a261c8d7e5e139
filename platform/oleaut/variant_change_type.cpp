// VariantChangeType and VariantChangeTypeEx: all conversions compute into a scratch VARIANT, so
// a failure leaves the destination untouched and source and destination may be one VARIANT.
#include <platform/oleauto.h>

#include <cstring>

#include "oleaut/coerce.h"
#include "oleaut/variant_types.h"

namespace {

// An object whose value is an object is followed this far.
constexpr int kMaxValueDepth = 8;

// Declared ahead because it and FromDispatchValue call each other; depth counts the objects
// already followed and starts at 0.
HRESULT Coerce(VARIANT* out, const VARIANT* in, LCID lcid, USHORT flags, VARTYPE vt, int depth);

// Between VT_UNKNOWN and VT_DISPATCH through QueryInterface; NULL stays NULL.
HRESULT ToInterface(VARIANT* out, const VARIANT* in, VARTYPE vt) {
  VARTYPE from = V_VT(in);
  if (from != VT_UNKNOWN && from != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  // VT_DISPATCH and VT_UNKNOWN share the pointer slot of the union, so reading through V_UNKNOWN
  // serves both.
  IUnknown* source = V_UNKNOWN(in);
  void* target = nullptr;
  if (source) {
    HRESULT hr = source->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &target);
    if (hr == E_NOINTERFACE) return DISP_E_TYPEMISMATCH;
    if (FAILED(hr)) return hr;
  }
  // *out is written only once the query has succeeded. The reference QueryInterface added now
  // belongs to *out, and clearing *out releases it.
  V_VT(out) = vt;
  V_UNKNOWN(out) = static_cast<IUnknown*>(target);
  return S_OK;
}

// An object's default property (DISPID_VALUE), then converted in turn.
HRESULT FromDispatchValue(VARIANT* out, const VARIANT* in, LCID lcid, USHORT flags, VARTYPE vt, int depth) {
  IDispatch* object = V_DISPATCH(in);
  // Depths 0 to 7 may each read a value. The value fetched at depth 7 is still converted at depth
  // 8, unless it is yet another object to be read.
  if ((flags & VARIANT_NOVALUEPROP) || !object || depth >= kMaxValueDepth) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  oleaut::ScopedVariant value;
  HRESULT hr = object->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, value.get(),
                              nullptr, nullptr);
  if (FAILED(hr)) return hr;
  // A property may answer with a reference, while Coerce needs its input by value. The copy lives
  // until the nested conversion has finished.
  if (V_VT(value.get()) & VT_BYREF) {
    oleaut::ScopedVariant direct;
    hr = VariantCopyInd(direct.get(), value.get());
    if (FAILED(hr)) return hr;
    return Coerce(out, direct.get(), lcid, flags, vt, depth + 1);
  }
  return Coerce(out, value.get(), lcid, flags, vt, depth + 1);
}

// Arrays change only into themselves, except that bytes and text change into each other: a BSTR's
// bytes make a vector of VT_UI1 and back.
HRESULT CoerceArray(VARIANT* out, const VARIANT* in, VARTYPE vt) {
  VARTYPE from = V_VT(in);
  if (from == vt) return VariantCopy(out, in);
  if (from == (VT_ARRAY | VT_UI1) && vt == VT_BSTR) {
    SAFEARRAY* bytes = V_ARRAY(in);
    if (!bytes || SafeArrayGetDim(bytes) != 1) return E_INVALIDARG;
    BSTR text = SysAllocStringByteLen(static_cast<LPCSTR>(bytes->pvData), bytes->rgsabound[0].cElements);
    if (!text) return E_OUTOFMEMORY;
    V_VT(out) = VT_BSTR;
    V_BSTR(out) = text;
    return S_OK;
  }
  if (from == VT_BSTR && vt == (VT_ARRAY | VT_UI1)) {
    UINT size = SysStringByteLen(V_BSTR(in));
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, size);
    if (!bytes) return E_OUTOFMEMORY;
    if (size) std::memcpy(bytes->pvData, V_BSTR(in), size);
    V_VT(out) = VT_ARRAY | VT_UI1;
    V_ARRAY(out) = bytes;
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

// *in is by value; *out holds nothing.
HRESULT Coerce(VARIANT* out, const VARIANT* in, LCID lcid, USHORT flags, VARTYPE vt, int depth) {
  VARTYPE from = V_VT(in);
  if ((from | vt) & VT_ARRAY) return CoerceArray(out, in, vt);
  if (from == vt) return VariantCopy(out, in);
  if (vt == VT_EMPTY || vt == VT_NULL) {
    // Every value but an error (and a null, which is no value) can be given up for nothing.
    if (from == VT_NULL || from == VT_ERROR) return DISP_E_TYPEMISMATCH;
    V_VT(out) = vt;
    return S_OK;
  }
  if (from == VT_NULL || from == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  if (vt == VT_VARIANT || vt == VT_RECORD) return DISP_E_TYPEMISMATCH;
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return ToInterface(out, in, vt);
  if (from == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  if (from == VT_DISPATCH) return FromDispatchValue(out, in, lcid, flags, vt, depth);

  oleaut::Source source;
  HRESULT hr = oleaut::ReadSource(in, &source);
  if (FAILED(hr)) return hr;
  bool alpha = flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL);
  return oleaut::ToScalar(source, alpha, vt, out);
}

}  // namespace

HRESULT STDAPICALLTYPE VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid,
                                           USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!oleaut::IsValidVariantType(V_VT(pvarSrc))) return DISP_E_BADVARTYPE;
  // A VARIANT or a record is a type a value may be asked for, though none converts to it.
  if (!oleaut::IsValidVariantType(vt) && vt != VT_VARIANT && vt != VT_RECORD) return DISP_E_BADVARTYPE;
  if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
  if ((V_VT(pvarSrc) & VT_BYREF) && !V_BYREF(pvarSrc)) return DISP_E_TYPEMISMATCH;

  const VARIANT* in = pvarSrc;
  oleaut::ScopedVariant direct;
  if (V_VT(pvarSrc) & VT_BYREF) {
    HRESULT hr = VariantCopyInd(direct.get(), pvarSrc);
    if (FAILED(hr)) return hr;
    in = direct.get();
  }
  oleaut::ScopedVariant result;
  HRESULT hr = Coerce(result.get(), in, lcid, wFlags, vt, 0);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  result.DetachTo(pvargDest);
  return S_OK;
}

HRESULT STDAPICALLTYPE VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                         VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
