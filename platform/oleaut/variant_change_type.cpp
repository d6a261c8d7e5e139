// VariantChangeType and VariantChangeTypeEx: all conversions compute into a scratch VARIANT, so
// a failure leaves the destination untouched and source and destination may be one VARIANT.
#include <platform/oleauto.h>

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

// *in is by value; *out holds nothing.
HRESULT Coerce(VARIANT* out, const VARIANT* in, LCID lcid, USHORT flags, VARTYPE vt, int depth) {
  VARTYPE from = V_VT(in);
  // Comes before the array and interface tests, so every source, arrays included, converts to
  // VT_EMPTY.
  if (vt == VT_EMPTY) {
    V_VT(out) = VT_EMPTY;
    return S_OK;
  }
  if (from == vt) return VariantCopy(out, in);
  // An array reaches this line only when the two types differ, since equal types were copied
  // above. One test on the combined bits covers an array on either side.
  if ((from | vt) & VT_ARRAY) return DISP_E_TYPEMISMATCH;
  if (vt == VT_NULL) {
    if (from != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    V_VT(out) = VT_NULL;
    return S_OK;
  }
  if (from == VT_NULL || from == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  // Asking for an interface returns the object itself, so this must precede the line that reads an
  // object's value.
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
  if (!oleaut::IsValidVariantType(vt)) return DISP_E_BADVARTYPE;
  // VT_BYREF | VT_I4 passes the validity test above, as it is legal in a source, but a result is
  // never produced by reference.
  if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;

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
  // Clearing waits until the conversion is done, because pvargDest may be the source. If it fails,
  // the scope of result frees the converted value.
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  result.DetachTo(pvargDest);
  return S_OK;
}

HRESULT STDAPICALLTYPE VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                         VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
