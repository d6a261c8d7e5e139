// The ordered collections: Item from 1, Remove from 0, and an enumerator over the live vector.
#pragma once

#include <atl.h>

#include <memory>

#include "TarvikSvn.h"

// The platform's live enumerator (Enum) with every step under the owner's object lock: a vector
// that another thread fills may reallocate under an unlocked read. Owner is kept alive by the
// enumerator's reference to it.
template <class Owner, class Enum>
class CLockedLiveEnum : public Enum {
  using Lock = CComObjectLockT<CComMultiThreadModel>;

 public:
  STDMETHOD(Next)(ULONG celt, VARIANT* rgelt, ULONG* pceltFetched) override {
    Lock lock(m_owner);
    return Enum::Next(celt, rgelt, pceltFetched);
  }
  STDMETHOD(Skip)(ULONG celt) override {
    Lock lock(m_owner);
    return Enum::Skip(celt);
  }
  STDMETHOD(Reset)() override {
    Lock lock(m_owner);
    return Enum::Reset();
  }
  // The copy locks as the original does, from the same position.
  STDMETHOD(Clone)(IEnumVARIANT** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    Lock lock(m_owner);
    CComPtr<IUnknown> copy;
    HRESULT hr = Create(m_owner, *this->m_pcollection, &this->m_pos, &copy);
    if (FAILED(hr)) return hr;
    return copy->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(ppEnum));
  }

  // A new enumerator at the start, or at *position when one is given.
  template <class Coll>
  static HRESULT Create(Owner* owner, Coll& collection, const decltype(Enum::m_pos)* position, IUnknown** ppUnk) {
    CComObject<CLockedLiveEnum>* enumerator = nullptr;
    HRESULT hr = CComObject<CLockedLiveEnum>::CreateInstance(&enumerator);
    if (FAILED(hr)) return hr;
    CComPtr<IUnknown> ref(enumerator->GetUnknown());
    enumerator->m_owner = owner;
    hr = enumerator->Init(owner->GetUnknown(), collection);
    if (FAILED(hr)) return hr;
    if (position) enumerator->m_pos = *position;
    *ppUnk = ref.Detach();
    return S_OK;
  }

 private:
  Owner* m_owner = nullptr;  // set once by Create; the enumerator holds a reference to it
};

// T is the class (its object lock guards m_coll); Add is left to the classes, whose elements are
// copied differently, and Clear to the interfaces that have it, which forward to ClearAll. Dest is
// the type Item hands out, Enum the platform's enumerator over the vector.
template <class T, class CollImpl, const IID* piid, class ItemCopy, class Dest, class Enum>
class COrderedCollectionImpl : public IDispatchImpl<CollImpl, piid, &LIBID_TarvikSvn, 1, 0> {
  using Lock = CComObjectLockT<CComMultiThreadModel>;

 public:
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    Lock lock(static_cast<T*>(this));
    return CLockedLiveEnum<T, Enum>::Create(static_cast<T*>(this), this->m_coll, nullptr, ppUnk);
  }
  // Indexed directly: callers read a vector with Item from 1 to Count.
  STDMETHOD(get_Item)(LONG Index, Dest* pVal) override {
    Lock lock(static_cast<T*>(this));
    if (!pVal) return E_POINTER;
    if (Index < 1) return E_INVALIDARG;
    if (static_cast<size_t>(Index) > this->m_coll.size()) return E_FAIL;
    return ItemCopy::copy(pVal, std::addressof(this->m_coll[static_cast<size_t>(Index - 1)]));
  }
  STDMETHOD(get_Count)(LONG* pVal) override {
    Lock lock(static_cast<T*>(this));
    return CollImpl::get_Count(pVal);
  }
  STDMETHOD(Remove)(LONG Index) override {
    Lock lock(static_cast<T*>(this));
    if (Index < 0 || static_cast<size_t>(Index) >= this->m_coll.size()) return E_FAIL;
    this->m_coll.erase(this->m_coll.begin() + Index);
    return S_OK;
  }

 protected:
  HRESULT ClearAll() {
    Lock lock(static_cast<T*>(this));
    this->m_coll.clear();
    return S_OK;
  }
};
