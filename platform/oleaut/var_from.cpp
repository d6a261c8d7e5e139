// The Var*From* conversions the platform uses; out-parameters are written only on success. A NULL
// string is no number (DISP_E_TYPEMISMATCH), as an empty one.
#include <platform/oleauto.h>

#include "oleaut/coerce.h"

namespace {

oleaut::Source TextOf(LPCOLESTR text) {
  size_t n = 0;
  while (text[n]) ++n;
  return oleaut::TextSource(text, n);
}

oleaut::Source IntegerOf(oleaut::Int128 value, VARTYPE vt) {
  oleaut::Source s;
  s.vt = vt;
  s.integer = value;
  return s;
}

template <class T>
HRESULT IntegerFromText(LPCOLESTR text, oleaut::Int128 min, oleaut::Int128 max, T* out) {
  if (!out) return E_INVALIDARG;
  if (!text) return DISP_E_TYPEMISMATCH;
  oleaut::Int128 value = 0;
  HRESULT hr = oleaut::ToInteger(TextOf(text), min, max, &value);
  if (SUCCEEDED(hr)) *out = static_cast<T>(value);
  return hr;
}

}  // namespace

HRESULT STDAPICALLTYPE VarI4FromStr(LPCOLESTR strIn, LCID, ULONG, LONG* plOut) {
  return IntegerFromText(strIn, INT32_MIN, INT32_MAX, plOut);
}

HRESULT STDAPICALLTYPE VarI8FromStr(LPCOLESTR strIn, LCID, ULONG, LONG64* pi64Out) {
  return IntegerFromText(strIn, INT64_MIN, INT64_MAX, pi64Out);
}

HRESULT STDAPICALLTYPE VarR8FromStr(LPCOLESTR strIn, LCID, ULONG, DOUBLE* pdblOut) {
  if (!pdblOut) return E_INVALIDARG;
  if (!strIn) return DISP_E_TYPEMISMATCH;
  double value = 0.0;
  HRESULT hr = oleaut::ToDouble(TextOf(strIn), &value);
  if (SUCCEEDED(hr)) *pdblOut = value;
  return hr;
}

HRESULT STDAPICALLTYPE VarBoolFromStr(LPCOLESTR strIn, LCID, ULONG, VARIANT_BOOL* pboolOut) {
  if (!pboolOut) return E_INVALIDARG;
  if (!strIn) return DISP_E_TYPEMISMATCH;
  VARIANT_BOOL value = VARIANT_FALSE;
  HRESULT hr = oleaut::ToBool(TextOf(strIn), &value);
  if (SUCCEEDED(hr)) *pboolOut = value;
  return hr;
}

HRESULT STDAPICALLTYPE VarBstrFromI4(LONG lIn, LCID, ULONG, BSTR* pbstrOut) {
  if (!pbstrOut) return E_INVALIDARG;
  return oleaut::ToText(IntegerOf(lIn, VT_I4), false, pbstrOut);
}

HRESULT STDAPICALLTYPE VarBstrFromI8(LONG64 i64In, LCID, ULONG, BSTR* pbstrOut) {
  if (!pbstrOut) return E_INVALIDARG;
  return oleaut::ToText(IntegerOf(i64In, VT_I8), false, pbstrOut);
}

HRESULT STDAPICALLTYPE VarBstrFromR8(DOUBLE dblIn, LCID, ULONG, BSTR* pbstrOut) {
  if (!pbstrOut) return E_INVALIDARG;
  oleaut::Source s;
  s.kind = oleaut::Source::kReal;
  s.vt = VT_R8;
  s.real = dblIn;
  return oleaut::ToText(s, false, pbstrOut);
}

// The Var function always spells the value out.
HRESULT STDAPICALLTYPE VarBstrFromBool(VARIANT_BOOL boolIn, LCID, ULONG, BSTR* pbstrOut) {
  if (!pbstrOut) return E_INVALIDARG;
  oleaut::Source s;
  s.kind = oleaut::Source::kBool;
  s.vt = VT_BOOL;
  s.integer = boolIn ? -1 : 0;
  return oleaut::ToText(s, true, pbstrOut);
}
