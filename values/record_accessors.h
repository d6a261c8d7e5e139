// The get and put of each property kind of the result records. The RECORD_*_PROPERTY macros define
// both methods of one property, each holding the object lock for its whole body.
#pragma once

#include <atl.h>

#include <new>

#include "values/shared_bstr.h"

namespace record {

// Numbers and enumerations are kept as LONG, CURRENCY as its 64-bit integer, never scaled.
inline HRESULT GetLong(LONG stored, LONG* out) {
  if (!out) return E_INVALIDARG;
  *out = stored;
  return S_OK;
}

template <class Enum>
HRESULT GetEnum(LONG stored, Enum* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<Enum>(stored);
  return S_OK;
}

inline HRESULT GetCurrency(LONGLONG stored, CURRENCY* out) {
  if (!out) return E_INVALIDARG;
  out->int64 = stored;
  return S_OK;
}

// A new copy of the stored string with its byte length; NULL stays NULL.
inline HRESULT GetString(const CComBSTR& stored, BSTR* out) {
  if (!out) return E_POINTER;
  return stored.CopyTo(out);
}

// Taken as SysAllocString takes it: up to the first NUL; NULL stores NULL.
inline HRESULT PutString(CComBSTR& stored, BSTR in) {
  stored.Empty();
  stored = static_cast<LPCOLESTR>(in);
  return (in && !stored) ? E_OUTOFMEMORY : S_OK;
}

inline HRESULT GetString(const CSharedBstr& stored, BSTR* out) { return stored.CopyTo(out); }

// As PutString above; a string that cannot be copied leaves the property NULL.
inline HRESULT PutString(CSharedBstr& stored, BSTR in) {
  stored = CSharedBstr();
  try {
    stored = CSharedBstr(in);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

template <class I>
HRESULT GetInterface(const CComPtr<I>& stored, I** out) {
  if (!out) return E_POINTER;
  *out = stored.p;
  if (*out) (*out)->AddRef();
  return S_OK;
}

// The very pointer given, without QueryInterface; the same pointer again changes nothing.
template <class I>
HRESULT PutInterface(CComPtr<I>& stored, I* in) {
  if (stored.p != in) stored = in;
  return S_OK;
}

}  // namespace record

#define RECORD_LONG_PROPERTY(Class, Name, member) \
  STDMETHODIMP Class::get_##Name(LONG* pVal) {    \
    ObjectLock lock(this);                        \
    return record::GetLong(member, pVal);         \
  }                                               \
  STDMETHODIMP Class::put_##Name(LONG newVal) {   \
    ObjectLock lock(this);                        \
    member = newVal;                              \
    return S_OK;                                  \
  }

#define RECORD_ENUM_PROPERTY(Class, Name, Enum, member) \
  STDMETHODIMP Class::get_##Name(Enum* pVal) {          \
    ObjectLock lock(this);                              \
    return record::GetEnum(member, pVal);               \
  }                                                     \
  STDMETHODIMP Class::put_##Name(Enum newVal) {         \
    ObjectLock lock(this);                              \
    member = static_cast<LONG>(newVal);                 \
    return S_OK;                                        \
  }

#define RECORD_CURRENCY_PROPERTY(Class, Name, member) \
  STDMETHODIMP Class::get_##Name(CURRENCY* pVal) {    \
    ObjectLock lock(this);                            \
    return record::GetCurrency(member, pVal);         \
  }                                                   \
  STDMETHODIMP Class::put_##Name(CURRENCY newVal) {   \
    ObjectLock lock(this);                            \
    member = newVal.int64;                            \
    return S_OK;                                      \
  }

#define RECORD_BSTR_PROPERTY(Class, Name, member) \
  STDMETHODIMP Class::get_##Name(BSTR* pVal) {    \
    ObjectLock lock(this);                        \
    return record::GetString(member, pVal);       \
  }                                               \
  STDMETHODIMP Class::put_##Name(BSTR newVal) {   \
    ObjectLock lock(this);                        \
    return record::PutString(member, newVal);     \
  }

#define RECORD_INTERFACE_PROPERTY(Class, Name, Itf, member) \
  STDMETHODIMP Class::get_##Name(Itf** pVal) {              \
    ObjectLock lock(this);                                  \
    return record::GetInterface(member, pVal);              \
  }                                                         \
  STDMETHODIMP Class::put_##Name(Itf* newVal) {             \
    ObjectLock lock(this);                                  \
    return record::PutInterface(member, newVal);            \
  }
