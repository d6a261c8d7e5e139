// ICollectionOnSTLImpl: Count, Item (from 1) and _NewEnum of an automation collection over a
// standard container.
#pragma once

#include <platform.h>

#include <memory>

#include "com_object.h"

namespace ATL {

template <class T, class CollType, class ItemType, class CopyItem, class EnumType>
class ICollectionOnSTLImpl : public T {
 public:
  STDMETHOD(get_Count)(LONG* pcount) override {
    if (!pcount) return E_POINTER;
    *pcount = static_cast<LONG>(m_coll.size());
    return S_OK;
  }
  STDMETHOD(get_Item)(LONG Index, ItemType* pvalue) override {
    if (!pvalue) return E_POINTER;
    if (Index < 1) return E_INVALIDARG;
    HRESULT hr = E_FAIL;
    --Index;
    auto iter = m_coll.begin();
    while (iter != m_coll.end() && Index > 0) {
      ++iter;
      --Index;
    }
    if (iter != m_coll.end()) hr = CopyItem::copy(pvalue, std::addressof(*iter));
    return hr;
  }
  // An enumerator over the live container; it holds a reference on this collection.
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    CComObject<EnumType>* p = nullptr;
    HRESULT hr = CComObject<EnumType>::CreateInstance(&p);
    if (SUCCEEDED(hr)) {
      hr = p->Init(static_cast<IUnknown*>(static_cast<T*>(this)), m_coll);
      if (hr == S_OK) hr = p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppUnk));
    }
    if (hr != S_OK && p) delete p;
    return hr;
  }

  CollType m_coll;  // guarded by the deriving class (its object lock), as its methods say
};

}  // namespace ATL
