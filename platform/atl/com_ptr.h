// CComPtr and CComQIPtr: one reference owned per smart pointer.
#pragma once

#include <platform.h>

#include <memory>
#include <utility>

namespace ATL {

// What operator-> gives: AddRef and Release cannot be called through it by mistake.
template <class T>
class _NoAddRefReleaseOnCComPtr : public T {
 private:
  STDMETHOD_(ULONG, AddRef)() = 0;
  STDMETHOD_(ULONG, Release)() = 0;
};

template <class T>
class CComPtrBase {
 protected:
  CComPtrBase() : p(nullptr) {}
  explicit CComPtrBase(T* lp) : p(lp) {
    if (p) p->AddRef();
  }

 public:
  typedef T _PtrClass;
  ~CComPtrBase() {
    if (p) p->Release();
  }
  CComPtrBase(const CComPtrBase&) = delete;
  CComPtrBase& operator=(const CComPtrBase&) = delete;

  operator T*() const { return p; }
  T& operator*() const { return *p; }
  // Only for an empty pointer: the callee fills it (an out parameter).
  T** operator&() { return &p; }
  _NoAddRefReleaseOnCComPtr<T>* operator->() const { return reinterpret_cast<_NoAddRefReleaseOnCComPtr<T>*>(p); }
  bool operator!() const { return p == nullptr; }
  bool operator<(T* pT) const { return p < pT; }
  bool operator==(T* pT) const { return p == pT; }
  bool operator!=(T* pT) const { return p != pT; }

  void Release() {
    T* pTemp = p;
    if (pTemp) {
      p = nullptr;
      pTemp->Release();
    }
  }
  // Same COM identity: compares the IUnknown of both.
  bool IsEqualObject(IUnknown* pOther) {
    if (!p && !pOther) return true;
    if (!p || !pOther) return false;
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    bool same = a == b;
    if (a) a->Release();
    if (b) b->Release();
    return same;
  }
  void Attach(T* p2) {
    if (p) p->Release();
    p = p2;
  }
  T* Detach() {
    T* pt = p;
    p = nullptr;
    return pt;
  }
  HRESULT CopyTo(T** ppT) {
    if (!ppT) return E_POINTER;
    *ppT = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const {
    return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
  }
  HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void**>(&p));
  }

  T* p;
};

template <class T>
class CComPtr : public CComPtrBase<T> {
 public:
  CComPtr() = default;
  CComPtr(T* lp) : CComPtrBase<T>(lp) {}
  CComPtr(const CComPtr<T>& lp) : CComPtrBase<T>(lp.p) {}
  CComPtr(CComPtr<T>&& lp) noexcept { this->p = lp.Detach(); }
  T* operator=(T* lp) {
    if (*this != lp) CComPtr(lp).Swap(*this);
    return *this;
  }
  T* operator=(const CComPtr<T>& lp) {
    if (*this != lp.p) CComPtr(lp).Swap(*this);
    return *this;
  }
  CComPtr<T>& operator=(CComPtr<T>&& lp) noexcept {
    if (this != std::addressof(lp)) {
      this->Attach(lp.Detach());
    }
    return *this;
  }
  void Swap(CComPtr<T>& other) { std::swap(this->p, other.p); }
};

// Queries the interface T (by __uuidof(T), or *piid when given) from whatever it is given.
template <class T, const IID* piid = nullptr>
class CComQIPtr : public CComPtr<T> {
 public:
  static const IID& Iid() {
    if constexpr (piid != nullptr) {
      return *piid;
    } else {
      return __uuidof(T);
    }
  }
  CComQIPtr() = default;
  CComQIPtr(T* lp) : CComPtr<T>(lp) {}
  CComQIPtr(const CComQIPtr<T, piid>& lp) : CComPtr<T>(lp.p) {}
  CComQIPtr(IUnknown* lp) {
    if (lp) lp->QueryInterface(Iid(), reinterpret_cast<void**>(&this->p));
  }
  template <class U, std::enable_if_t<!std::is_same<U, T>::value && !std::is_same<U, IUnknown>::value, int> = 0>
  CComQIPtr(U* lp) : CComQIPtr(static_cast<IUnknown*>(lp)) {}
  T* operator=(T* lp) {
    CComPtr<T>::operator=(lp);
    return this->p;
  }
  T* operator=(const CComQIPtr<T, piid>& lp) {
    CComPtr<T>::operator=(lp.p);
    return this->p;
  }
  T* operator=(IUnknown* lp) {
    T* q = nullptr;
    if (lp) lp->QueryInterface(Iid(), reinterpret_cast<void**>(&q));
    this->Attach(q);
    return this->p;
  }
};

// An IUnknown pointer given to CComQIPtr<IUnknown> is taken as it is.
template <>
class CComQIPtr<IUnknown, nullptr> : public CComPtr<IUnknown> {
 public:
  CComQIPtr() = default;
  CComQIPtr(IUnknown* lp) {
    if (lp) lp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&this->p));
  }
  CComQIPtr(const CComQIPtr<IUnknown, nullptr>& lp) : CComPtr<IUnknown>(lp.p) {}
  IUnknown* operator=(IUnknown* lp) {
    IUnknown* q = nullptr;
    if (lp) lp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&q));
    this->Attach(q);
    return this->p;
  }
  IUnknown* operator=(const CComQIPtr<IUnknown, nullptr>& lp) {
    CComPtr<IUnknown>::operator=(lp.p);
    return this->p;
  }
};

}  // namespace ATL
