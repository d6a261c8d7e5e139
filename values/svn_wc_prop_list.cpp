#include "values/svn_wc_prop_list.h"

#include <memory>

#include "values/record_accessors.h"

using TarvikAtlEx::CCollatedKey;

STDMETHODIMP CSVNWcPropList::InterfaceSupportsErrorInfo(REFIID riid) {
  return (riid == IID_ISVNWcPropList) ? S_OK : S_FALSE;
}

RECORD_BSTR_PROPERTY(CSVNWcPropList, Path, m_bstrPath)

STDMETHODIMP CSVNWcPropList::get_CountProp(LONG* pVal) {
  ObjectLock lock(this);
  return record::GetLong(static_cast<LONG>(m_mapProps.size()), pVal);
}

// Both copies are made first; a failed one leaves the list as it was.
STDMETHODIMP CSVNWcPropList::AddProp(BSTR sPropName, BSTR sPropVal) {
  ObjectLock lock(this);
  return TarvikAtlEx::NoThrow([&] {
    CCollatedKey name(sPropName);
    if (name.Failed(sPropName)) return E_OUTOFMEMORY;
    CComBSTR value(static_cast<LPCOLESTR>(sPropVal));
    if (sPropVal && !value) return E_OUTOFMEMORY;
    m_mapProps.insert_or_assign(std::move(name), std::move(value));
    m_bRestart = true;
    return S_OK;
  });
}

// An absent name is no error: its value is the empty string.
STDMETHODIMP CSVNWcPropList::GetProp(BSTR sPropName, BSTR* sPropVal) {
  ObjectLock lock(this);
  if (!sPropVal) return S_OK;
  return TarvikAtlEx::NoThrow([&] {
    auto it = m_mapProps.find(TarvikAtlEx::CCollatedProbe(sPropName));
    *sPropVal = it != m_mapProps.end() ? it->second.Copy() : SysAllocString(u"");
    return S_OK;
  });
}

STDMETHODIMP CSVNWcPropList::GetPropFirst(BSTR* sPropName, BSTR* sPropVal) {
  ObjectLock lock(this);
  m_bRestart = false;
  m_itCurrent = m_mapProps.begin();
  if (m_itCurrent == m_mapProps.end()) return OutOfRange();
  return CopyCurrent(sPropName, sPropVal);
}

STDMETHODIMP CSVNWcPropList::GetPropNext(BSTR* sPropName, BSTR* sPropVal) {
  ObjectLock lock(this);
  if (m_bRestart) return GetPropFirst(sPropName, sPropVal);
  if (m_itCurrent != m_mapProps.end()) ++m_itCurrent;
  if (m_itCurrent == m_mapProps.end()) return OutOfRange();
  return CopyCurrent(sPropName, sPropVal);
}

// The cursor restarts; the path stays.
STDMETHODIMP CSVNWcPropList::Clear() {
  ObjectLock lock(this);
  m_mapProps.clear();
  m_itCurrent = m_mapProps.end();
  m_bRestart = true;
  return S_OK;
}

STDMETHODIMP CSVNWcPropList::GetPropFirst2(SAFEARRAY** pData) {
  return ToSafeArray(&CSVNWcPropList::GetPropFirst, pData);
}

STDMETHODIMP CSVNWcPropList::GetPropNext2(SAFEARRAY** pData) {
  return ToSafeArray(&CSVNWcPropList::GetPropNext, pData);
}

HRESULT CSVNWcPropList::CopyCurrent(BSTR* sPropName, BSTR* sPropVal) const {
  if (sPropName) *sPropName = m_itCurrent->first.str().Copy();
  if (sPropVal) *sPropVal = m_itCurrent->second.Copy();
  return S_OK;
}

HRESULT CSVNWcPropList::OutOfRange() { return Error(u"Current position is out of range", IID_ISVNWcPropList, E_FAIL); }

// One step of the cursor as a two-element array (name, value) with lower bound 0, which the
// caller owns. The step takes the object lock itself.
HRESULT CSVNWcPropList::ToSafeArray(HRESULT (CSVNWcPropList::*step)(BSTR*, BSTR*), SAFEARRAY** pData) {
  if (!pData) return E_POINTER;
  *pData = nullptr;
  CComBSTR name, value;
  HRESULT hr = (this->*step)(&name, &value);
  if (FAILED(hr)) return hr;
  std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> array(SafeArrayCreateVector(VT_VARIANT, 0, 2),
                                                                &SafeArrayDestroy);
  if (!array) return E_OUTOFMEMORY;
  VARIANT* elements = nullptr;
  hr = SafeArrayAccessData(array.get(), reinterpret_cast<void**>(&elements));
  if (FAILED(hr)) return hr;
  elements[0].vt = VT_BSTR;
  elements[0].bstrVal = name.Detach();
  elements[1].vt = VT_BSTR;
  elements[1].bstrVal = value.Detach();
  SafeArrayUnaccessData(array.get());
  *pData = array.release();
  return S_OK;
}
