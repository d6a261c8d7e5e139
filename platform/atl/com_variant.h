// CComVariant: a VARIANT that clears itself.
#pragma once

#include <platform.h>

#include <cstring>

#include "com_bstr.h"

namespace ATL {

class CComVariant : public tagVARIANT {
 public:
  CComVariant() { ::VariantInit(this); }
  ~CComVariant() { Clear(); }
  CComVariant(const VARIANT& varSrc) {
    vt = VT_EMPTY;
    InternalCopy(&varSrc);
  }
  CComVariant(const CComVariant& varSrc) : tagVARIANT() {
    vt = VT_EMPTY;
    InternalCopy(&varSrc);
  }
  CComVariant(LPCOLESTR lpszSrc) {
    vt = VT_EMPTY;
    *this = lpszSrc;
  }
  CComVariant(LPCSTR lpszSrc) {
    vt = VT_EMPTY;
    *this = lpszSrc;
  }
  CComVariant(bool bSrc) {
    vt = VT_BOOL;
    boolVal = bSrc ? VARIANT_TRUE : VARIANT_FALSE;
  }
  // VT_I4 by default; VT_INT and VT_ERROR also take an int.
  CComVariant(int nSrc, VARTYPE vtSrc = VT_I4) {
    vt = (vtSrc == VT_INT || vtSrc == VT_ERROR) ? vtSrc : static_cast<VARTYPE>(VT_I4);
    intVal = nSrc;
  }
  CComVariant(BYTE nSrc) {
    vt = VT_UI1;
    bVal = nSrc;
  }
  CComVariant(char cSrc) {
    vt = VT_I1;
    cVal = cSrc;
  }
  CComVariant(short nSrc) {
    vt = VT_I2;
    iVal = nSrc;
  }
  CComVariant(unsigned short nSrc) {
    vt = VT_UI2;
    uiVal = nSrc;
  }
  CComVariant(unsigned int nSrc, VARTYPE vtSrc = VT_UI4) {
    vt = static_cast<VARTYPE>(vtSrc == VT_UINT ? VT_UINT : VT_UI4);
    uintVal = nSrc;
  }
  CComVariant(LONGLONG nSrc) {
    vt = VT_I8;
    llVal = nSrc;
  }
  CComVariant(ULONGLONG nSrc) {
    vt = VT_UI8;
    ullVal = nSrc;
  }
  CComVariant(float fltSrc) {
    vt = VT_R4;
    fltVal = fltSrc;
  }
  // VT_R8 by default; VT_DATE also takes a double.
  CComVariant(double dblSrc, VARTYPE vtSrc = VT_R8) {
    vt = static_cast<VARTYPE>(vtSrc == VT_DATE ? VT_DATE : VT_R8);
    dblVal = dblSrc;
  }
  CComVariant(CY cySrc) {
    vt = VT_CY;
    cyVal = cySrc;
  }
  CComVariant(IDispatch* pSrc) {
    vt = VT_DISPATCH;
    pdispVal = pSrc;
    if (pdispVal) pdispVal->AddRef();
  }
  CComVariant(IUnknown* pSrc) {
    vt = VT_UNKNOWN;
    punkVal = pSrc;
    if (punkVal) punkVal->AddRef();
  }

  CComVariant& operator=(const CComVariant& varSrc) {
    if (this != &varSrc) InternalCopy(&varSrc);
    return *this;
  }
  CComVariant& operator=(const VARIANT& varSrc) {
    if (static_cast<const VARIANT*>(this) != &varSrc) InternalCopy(&varSrc);
    return *this;
  }
  CComVariant& operator=(LPCOLESTR lpszSrc) {
    ClearToZero();
    vt = VT_BSTR;
    bstrVal = lpszSrc ? SysAllocString(lpszSrc) : nullptr;  // NULL stays a NULL BSTR
    if (!bstrVal && lpszSrc) SetOutOfMemory();
    return *this;
  }
  CComVariant& operator=(LPCSTR lpszSrc) {
    ClearToZero();
    vt = VT_BSTR;
    CComBSTR s(lpszSrc);
    bstrVal = s.Detach();
    if (!bstrVal && lpszSrc) SetOutOfMemory();
    return *this;
  }
  CComVariant& operator=(bool bSrc) {
    ClearToZero();
    vt = VT_BOOL;
    boolVal = bSrc ? VARIANT_TRUE : VARIANT_FALSE;
    return *this;
  }
  CComVariant& operator=(int nSrc) {
    ClearToZero();
    vt = VT_I4;
    intVal = nSrc;
    return *this;
  }
  CComVariant& operator=(BYTE nSrc) {
    ClearToZero();
    vt = VT_UI1;
    bVal = nSrc;
    return *this;
  }
  CComVariant& operator=(short nSrc) {
    ClearToZero();
    vt = VT_I2;
    iVal = nSrc;
    return *this;
  }
  CComVariant& operator=(unsigned int nSrc) {
    ClearToZero();
    vt = VT_UI4;
    uintVal = nSrc;
    return *this;
  }
  CComVariant& operator=(LONGLONG nSrc) {
    ClearToZero();
    vt = VT_I8;
    llVal = nSrc;
    return *this;
  }
  CComVariant& operator=(ULONGLONG nSrc) {
    ClearToZero();
    vt = VT_UI8;
    ullVal = nSrc;
    return *this;
  }
  CComVariant& operator=(float fltSrc) {
    ClearToZero();
    vt = VT_R4;
    fltVal = fltSrc;
    return *this;
  }
  CComVariant& operator=(double dblSrc) {
    ClearToZero();
    vt = VT_R8;
    dblVal = dblSrc;
    return *this;
  }
  CComVariant& operator=(CY cySrc) {
    ClearToZero();
    vt = VT_CY;
    cyVal = cySrc;
    return *this;
  }
  CComVariant& operator=(IDispatch* pSrc) {
    if (pSrc) pSrc->AddRef();  // before the clear: the source may be held only by this variant
    ClearToZero();
    vt = VT_DISPATCH;
    pdispVal = pSrc;
    return *this;
  }
  CComVariant& operator=(IUnknown* pSrc) {
    if (pSrc) pSrc->AddRef();
    ClearToZero();
    vt = VT_UNKNOWN;
    punkVal = pSrc;
    return *this;
  }

  // Same type and value; strings by their exact characters, interfaces by pointer.
  bool operator==(const VARIANT& varSrc) const {
    if (this == &varSrc) return true;
    if (vt != varSrc.vt) return false;
    switch (vt & ~VT_BYREF) {
      case VT_EMPTY:
      case VT_NULL:
        return true;
      case VT_BSTR: {
        UINT a = SysStringByteLen(bstrVal), b = SysStringByteLen(varSrc.bstrVal);
        return a == b && (a == 0 || std::memcmp(bstrVal, varSrc.bstrVal, a) == 0);
      }
      case VT_BOOL:
        return boolVal == varSrc.boolVal;
      case VT_I1:
      case VT_UI1:
        return bVal == varSrc.bVal;
      case VT_I2:
      case VT_UI2:
        return iVal == varSrc.iVal;
      case VT_I4:
      case VT_UI4:
      case VT_INT:
      case VT_UINT:
      case VT_ERROR:
        return lVal == varSrc.lVal;
      case VT_R4:
        return fltVal == varSrc.fltVal;
      case VT_R8:
      case VT_DATE:
        return dblVal == varSrc.dblVal;
      case VT_DECIMAL:
        return std::memcmp(&decVal, &varSrc.decVal, sizeof decVal) == 0;
      default:
        return llVal == varSrc.llVal;
    }
  }
  bool operator!=(const VARIANT& varSrc) const { return !operator==(varSrc); }

  HRESULT Clear() { return ::VariantClear(this); }
  HRESULT Copy(const VARIANT* pSrc) { return ::VariantCopy(this, pSrc); }
  HRESULT CopyTo(BSTR* pstrDest) const {
    if (!pstrDest) return E_POINTER;
    if (vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    *pstrDest = bstrVal ? SysAllocStringByteLen(reinterpret_cast<const char*>(bstrVal), SysStringByteLen(bstrVal))
                        : nullptr;
    return (*pstrDest || !bstrVal) ? S_OK : E_OUTOFMEMORY;
  }
  // Takes the source's value; the source is left VT_EMPTY.
  HRESULT Attach(VARIANT* pSrc) {
    if (!pSrc) return E_INVALIDARG;
    HRESULT hr = Clear();
    if (FAILED(hr)) return hr;
    std::memcpy(static_cast<VARIANT*>(this), pSrc, sizeof(VARIANT));
    pSrc->vt = VT_EMPTY;
    return S_OK;
  }
  // Hands the value over to pDest, which is cleared first; this variant is left VT_EMPTY.
  HRESULT Detach(VARIANT* pDest) {
    if (!pDest) return E_POINTER;
    HRESULT hr = ::VariantClear(pDest);
    if (FAILED(hr)) return hr;
    std::memcpy(pDest, static_cast<VARIANT*>(this), sizeof(VARIANT));
    vt = VT_EMPTY;
    return S_OK;
  }
  // Converts pSrc (this variant when NULL) into this variant.
  HRESULT ChangeType(VARTYPE vtNew, const VARIANT* pSrc = nullptr) {
    const VARIANT* from = pSrc ? pSrc : this;
    return ::VariantChangeType(this, const_cast<VARIANT*>(from), 0, vtNew);
  }

 private:
  void ClearToZero() {
    Clear();
    vt = VT_EMPTY;
  }
  void SetOutOfMemory() {
    vt = VT_ERROR;
    scode = E_OUTOFMEMORY;
  }
  void InternalCopy(const VARIANT* pSrc) {
    HRESULT hr = Copy(pSrc);
    if (FAILED(hr)) {
      vt = VT_ERROR;
      scode = hr;
    }
  }
};

}  // namespace ATL
