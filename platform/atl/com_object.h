// The most-derived object classes and their creators.
#pragma once

#include <platform.h>

#include <new>

#include "module_base.h"
#include "object_root.h"

namespace ATL {

// The two construction phases of a new object, with a count held meanwhile so that handing out
// `this` in FinalConstruct cannot delete it; the count is back to 0 either way.
template <class T>
HRESULT _AtlConstructObject(T* p, void* pv) {
  p->SetVoid(pv);
  p->InternalFinalConstructAddRef();
  HRESULT hr = p->_AtlInitialConstruct();
  if (SUCCEEDED(hr)) hr = p->FinalConstruct();
  if (SUCCEEDED(hr)) hr = p->_AtlFinalConstruct();
  p->InternalFinalConstructRelease();
  return hr;
}

// A new T(ctorArg), constructed; deleted (and *pp NULL) unless both phases answer S_OK.
template <class T>
HRESULT _AtlNewObject(T** pp, void* ctorArg, void* pv) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  T* p = new (std::nothrow) T(ctorArg);
  if (!p) return E_OUTOFMEMORY;
  HRESULT hr = _AtlConstructObject(p, pv);
  if (hr != S_OK) {
    delete p;
    return hr;
  }
  *pp = p;
  return hr;
}

// A creatable object: holds one count on the module lock while it lives.
template <class Base>
class CComObject : public Base {
 public:
  typedef Base _BaseClass;
  CComObject(void* = nullptr) { _pAtlModule->Lock(); }
  virtual ~CComObject() {
    this->m_dwRef = -(0x7FFFFFFF / 2);
    this->FinalRelease();
    _pAtlModule->Unlock();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }

  // Two-phase construction; the new object has a count of 0 and is deleted when a phase fails.
  static HRESULT WINAPI CreateInstance(CComObject<Base>** pp) {
    return _AtlNewObject(pp, nullptr, nullptr);
  }
};

// Held by the module (class objects): only references beyond the module's own one lock it.
template <class Base>
class CComObjectCached : public Base {
 public:
  typedef Base _BaseClass;
  CComObjectCached(void* = nullptr) {}
  virtual ~CComObjectCached() {
    this->m_dwRef = -(0x7FFFFFFF / 2);
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override {
    ULONG l = this->InternalAddRef();
    if (l == 2) _pAtlModule->Lock();
    return l;
  }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    if (l == 0)
      delete this;
    else if (l == 1)
      _pAtlModule->Unlock();
    return l;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
  static HRESULT WINAPI CreateInstance(CComObjectCached<Base>** pp) {
    return _AtlNewObject(pp, nullptr, nullptr);
  }
};

// Does not lock the module.
template <class Base>
class CComObjectNoLock : public Base {
 public:
  typedef Base _BaseClass;
  CComObjectNoLock(void* = nullptr) {}
  virtual ~CComObjectNoLock() {
    this->m_dwRef = -(0x7FFFFFFF / 2);
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
};

// The inner object of an aggregate: its IUnknown methods go to the controlling (outer) unknown.
template <class Base>
class CComContainedObject : public Base {
 public:
  typedef Base _BaseClass;
  CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }
  STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
  STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    return this->OuterQueryInterface(iid, ppvObject);
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }
  IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// The non-delegating unknown over a contained object, shared by an aggregate's inner object and the
// poly object: it owns the contained object's lifetime, and the contained object's own IUnknown
// methods go to the controlling unknown (the outer object's, or this one when there is none).
template <class contained>
class CComOuterUnknownT : public IUnknown,
                          public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
 public:
  typedef contained _BaseClass;
  typedef CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> _RootClass;

  explicit CComOuterUnknownT(void* pv) : m_contained(pv ? pv : static_cast<IUnknown*>(this)) {
    _pAtlModule->Lock();
  }
  virtual ~CComOuterUnknownT() {
    this->m_dwRef = -(0x7FFFFFFF / 2);
    FinalRelease();
    _pAtlModule->Unlock();
  }
  HRESULT _AtlInitialConstruct() {
    HRESULT hr = m_contained._AtlInitialConstruct();
    if (SUCCEEDED(hr)) hr = _RootClass::_AtlInitialConstruct();
    return hr;
  }
  HRESULT _AtlFinalConstruct() { return m_contained._AtlFinalConstruct(); }
  void FinalRelease() {
    _RootClass::FinalRelease();
    m_contained.FinalRelease();
  }

  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (iid == IID_IUnknown) {
      *ppvObject = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_contained._InternalQueryInterface(iid, ppvObject);
  }

  CComContainedObject<contained> m_contained;
};

// An object created inside an aggregate: this is the inner (non-delegating) unknown handed to the
// outer object; the interfaces of `contained` delegate to the outer unknown.
template <class contained>
class CComAggObject : public CComOuterUnknownT<contained> {
 public:
  typedef CComOuterUnknownT<contained> _OuterBase;
  typedef typename _OuterBase::_RootClass _RootClass;

  explicit CComAggObject(void* pv) : _OuterBase(pv) {}
  HRESULT FinalConstruct() {
    _RootClass::FinalConstruct();
    return this->m_contained.FinalConstruct();
  }
  void InternalFinalConstructAddRef() { this->InternalAddRef(); }
  void InternalFinalConstructRelease() { this->InternalRelease(); }

  static HRESULT WINAPI CreateInstance(LPUNKNOWN pUnkOuter, CComAggObject<contained>** pp) {
    return _AtlNewObject(pp, pUnkOuter, nullptr);
  }
};

// Aggregated or not: without an outer object the contained object's controlling unknown is this.
template <class contained>
class CComPolyObject : public CComOuterUnknownT<contained> {
 public:
  typedef CComOuterUnknownT<contained> _OuterBase;
  typedef typename _OuterBase::_RootClass _RootClass;

  explicit CComPolyObject(void* pv) : _OuterBase(pv) {}
  HRESULT FinalConstruct() {
    this->InternalAddRef();
    _RootClass::FinalConstruct();
    HRESULT hr = this->m_contained.FinalConstruct();
    this->InternalRelease();
    return hr;
  }
};

// Creators: the functions the class factory calls. pv is the outer unknown or NULL.
template <class T1>
class CComCreator {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    T1* p = nullptr;
    HRESULT hr = _AtlNewObject(&p, pv, pv);
    if (hr != S_OK) return hr;
    hr = p->QueryInterface(riid, ppv);
    if (hr != S_OK) delete p;
    return hr;
  }
};

template <HRESULT hr>
class CComFailCreator {
 public:
  static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return hr;
  }
};

template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
    return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
  }
};

}  // namespace ATL

#define DECLARE_NOT_AGGREGATABLE(x)                                                   \
 public:                                                                              \
  typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>,                     \
                            ATL::CComFailCreator<CLASS_E_NOAGGREGATION>>              \
      _CreatorClass;
#define DECLARE_AGGREGATABLE(x) \
 public:                        \
  typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>, ATL::CComCreator<ATL::CComAggObject<x>>> _CreatorClass;
#define DECLARE_ONLY_AGGREGATABLE(x)                                                                        \
 public:                                                                                                    \
  typedef ATL::CComCreator2<ATL::CComFailCreator<E_FAIL>, ATL::CComCreator<ATL::CComAggObject<x>>> _CreatorClass;
#define DECLARE_POLY_AGGREGATABLE(x) \
 public:                             \
  typedef ATL::CComCreator<ATL::CComPolyObject<x>> _CreatorClass;
