// Enumerators over arrays (CComEnum) and standard containers (CComEnumOnSTL), and the copy
// policies through which they hand elements out.
#pragma once

#include <platform.h>

#include <iterator>
#include <memory>
#include <new>
#include <type_traits>

#include "com_object.h"
#include "com_ptr.h"
#include "object_root.h"

namespace ATL {

// Copy policies: copy(dest, src), init(dest), destroy(dest).
template <class T>
class _Copy {
 public:
  static HRESULT copy(T* p1, const T* p2) {
    *p1 = *p2;
    return S_OK;
  }
  static void init(T*) {}
  static void destroy(T*) {}
};

template <>
class _Copy<VARIANT> {
 public:
  static HRESULT copy(VARIANT* p1, const VARIANT* p2) {
    p1->vt = VT_EMPTY;
    return VariantCopy(p1, p2);
  }
  static void init(VARIANT* p) { p->vt = VT_EMPTY; }
  static void destroy(VARIANT* p) { VariantClear(p); }
};

template <>
class _Copy<LPOLESTR> {
 public:
  static HRESULT copy(LPOLESTR* p1, const LPOLESTR* p2) {
    if (!*p2) {
      *p1 = nullptr;
      return S_OK;
    }
    size_t n = std::char_traits<char16_t>::length(*p2) + 1;
    *p1 = static_cast<LPOLESTR>(CoTaskMemAlloc(n * sizeof(OLECHAR)));
    if (!*p1) return E_OUTOFMEMORY;
    std::memcpy(*p1, *p2, n * sizeof(OLECHAR));
    return S_OK;
  }
  static void init(LPOLESTR* p) { *p = nullptr; }
  static void destroy(LPOLESTR* p) { CoTaskMemFree(*p); }
};

template <>
class _Copy<CONNECTDATA> {
 public:
  static HRESULT copy(CONNECTDATA* p1, const CONNECTDATA* p2) {
    *p1 = *p2;
    if (p1->pUnk) p1->pUnk->AddRef();
    return S_OK;
  }
  static void init(CONNECTDATA*) {}
  static void destroy(CONNECTDATA* p) {
    if (p->pUnk) p->pUnk->Release();
  }
};

template <class T>
class _CopyInterface {
 public:
  static HRESULT copy(T** p1, T* const* p2) {
    *p1 = *p2;
    if (*p1) (*p1)->AddRef();
    return S_OK;
  }
  static void init(T**) {}
  static void destroy(T** p) {
    if (*p) (*p)->Release();
  }
};

enum CComEnumFlags {
  AtlFlagNoCopy = 0,
  AtlFlagTakeOwnership = 2,  // the enumerator frees the array (made with new[]) and its elements
  AtlFlagCopy = 3            // the enumerator copies the elements and owns the copy
};

template <class Base, const IID* piid, class T, class Copy>
class CComEnumImpl : public Base {
 public:
  CComEnumImpl() = default;
  CComEnumImpl(const CComEnumImpl&) = delete;
  CComEnumImpl& operator=(const CComEnumImpl&) = delete;
  virtual ~CComEnumImpl() {
    if (m_dwFlags & BitOwn) {
      for (T* p = m_begin; p != m_end; ++p) Copy::destroy(p);
      delete[] m_begin;
    }
  }

  STDMETHOD(Next)(ULONG celt, T* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched) *pceltFetched = 0;
    if (!rgelt || (celt > 1 && !pceltFetched)) return E_POINTER;
    if (!m_begin || !m_end || !m_iter) return E_FAIL;
    ULONG nRem = static_cast<ULONG>(m_end - m_iter);
    HRESULT hr = nRem < celt ? S_FALSE : S_OK;
    ULONG nMin = celt < nRem ? celt : nRem;
    T* pelt = rgelt;
    while (nMin--) {
      HRESULT hrCopy = Copy::copy(pelt, m_iter);
      if (FAILED(hrCopy)) {
        while (rgelt < pelt) Copy::destroy(rgelt++);
        if (pceltFetched) *pceltFetched = 0;
        return hrCopy;
      }
      ++pelt;
      ++m_iter;
    }
    if (pceltFetched) *pceltFetched = static_cast<ULONG>(pelt - rgelt);
    return hr;
  }
  STDMETHOD(Skip)(ULONG celt) override {
    ULONG nRem = static_cast<ULONG>(m_end - m_iter);
    ULONG nSkip = celt > nRem ? nRem : celt;
    m_iter += nSkip;
    return celt == nSkip ? S_OK : S_FALSE;
  }
  STDMETHOD(Reset)() override {
    m_iter = m_begin;
    return S_OK;
  }
  STDMETHOD(Clone)(Base** ppEnum) override;

  // pUnk is kept alive while the enumerator walks its array (NULL when the enumerator owns it).
  HRESULT Init(T* begin, T* end, IUnknown* pUnk, CComEnumFlags flags = AtlFlagNoCopy) {
    if (flags == AtlFlagCopy) {
      size_t n = static_cast<size_t>(end - begin);
      T* copy = new (std::nothrow) T[n ? n : 1];
      if (!copy) return E_OUTOFMEMORY;
      m_begin = copy;
      m_dwFlags = flags;
      m_end = m_begin;
      for (T* p = begin; p != end; ++p) {
        Copy::init(m_end);
        HRESULT hr = Copy::copy(m_end, p);
        if (FAILED(hr)) {
          // Frees what was copied; the destructor then has nothing left.
          for (T* q = m_begin; q != m_end; ++q) Copy::destroy(q);
          delete[] m_begin;
          m_begin = m_end = m_iter = nullptr;
          m_dwFlags = AtlFlagNoCopy;
          return hr;
        }
        ++m_end;
      }
    } else {
      m_begin = begin;
      m_end = end;
    }
    m_spUnk = pUnk;
    m_iter = m_begin;
    m_dwFlags = flags;
    return S_OK;
  }

  // Set by Init; the position is the enumerator's own state, used by one caller at a time (the
  // enumerator takes no lock, as its thread model says).
  CComPtr<IUnknown> m_spUnk;
  T* m_begin = nullptr;
  T* m_end = nullptr;
  T* m_iter = nullptr;
  DWORD m_dwFlags = 0;

 protected:
  enum FlagBits { BitCopy = 1, BitOwn = 2 };
};

template <class Base, const IID* piid, class T, class Copy, class ThreadModel = CComObjectThreadModel>
class CComEnum : public CComEnumImpl<Base, piid, T, Copy>, public CComObjectRootEx<ThreadModel> {
 public:
  typedef CComEnum<Base, piid, T, Copy, ThreadModel> _CComEnum;
  typedef CComEnumImpl<Base, piid, T, Copy> _CComEnumBase;
  BEGIN_COM_MAP(_CComEnum)
  COM_INTERFACE_ENTRY_IID(*piid, _CComEnumBase)
  END_COM_MAP()
};

// Clones share the owner (or, for an owning enumerator, hold the original) and the position.
template <class Base, const IID* piid, class T, class Copy>
STDMETHODIMP CComEnumImpl<Base, piid, T, Copy>::Clone(Base** ppEnum) {
  typedef CComObject<CComEnum<Base, piid, T, Copy>> _class;
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  _class* p = nullptr;
  HRESULT hr = _class::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  hr = p->Init(m_begin, m_end, (m_dwFlags & BitOwn) ? static_cast<IUnknown*>(this) : m_spUnk.p);
  if (SUCCEEDED(hr)) {
    p->m_iter = m_iter;
    hr = p->_InternalQueryInterface(*piid, reinterpret_cast<void**>(ppEnum));
  }
  if (FAILED(hr)) delete p;
  return hr;
}

namespace detail {

// A position in a container: an index for random-access containers (so appending to a vector
// that is being enumerated never leaves a dangling iterator), an iterator otherwise.
template <class CollType, bool RandomAccess = std::is_base_of<
                              std::random_access_iterator_tag,
                              typename std::iterator_traits<typename CollType::const_iterator>::iterator_category>::value>
struct EnumPosition {
  size_t index = 0;
  void Reset(const CollType&) { index = 0; }
  bool AtEnd(const CollType& c) const { return index >= c.size(); }
  const typename CollType::value_type& Get(const CollType& c) const { return c[index]; }
  void Advance() { ++index; }
};

template <class CollType>
struct EnumPosition<CollType, false> {
  typename CollType::const_iterator it;
  void Reset(const CollType& c) { it = c.begin(); }
  bool AtEnd(const CollType& c) const { return it == c.end(); }
  const typename CollType::value_type& Get(const CollType&) const { return *it; }
  void Advance() { ++it; }
};

}  // namespace detail

template <class Base, const IID* piid, class T, class Copy, class CollType>
class IEnumOnSTLImpl : public Base {
 public:
  // pUnkForRelease owns the collection and is kept alive while the enumerator lives.
  HRESULT Init(IUnknown* pUnkForRelease, CollType& collection) {
    m_spUnk = pUnkForRelease;
    m_pcollection = &collection;
    m_pos.Reset(collection);
    return S_OK;
  }

  STDMETHOD(Next)(ULONG celt, T* rgelt, ULONG* pceltFetched) override {
    if (!rgelt || (celt != 1 && !pceltFetched)) return E_POINTER;
    if (pceltFetched) *pceltFetched = 0;
    if (!m_pcollection) return E_FAIL;
    ULONG nActual = 0;
    HRESULT hr = S_OK;
    T* pelt = rgelt;
    while (nActual < celt && !m_pos.AtEnd(*m_pcollection)) {
      hr = Copy::copy(pelt, std::addressof(m_pos.Get(*m_pcollection)));
      if (FAILED(hr)) {
        while (rgelt < pelt) Copy::destroy(rgelt++);
        return hr;
      }
      ++pelt;
      m_pos.Advance();
      ++nActual;
    }
    if (pceltFetched) *pceltFetched = nActual;
    return nActual < celt ? S_FALSE : S_OK;
  }
  STDMETHOD(Skip)(ULONG celt) override {
    if (!m_pcollection) return E_FAIL;
    while (celt && !m_pos.AtEnd(*m_pcollection)) {
      m_pos.Advance();
      --celt;
    }
    return celt == 0 ? S_OK : S_FALSE;
  }
  STDMETHOD(Reset)() override {
    if (m_pcollection) m_pos.Reset(*m_pcollection);
    return S_OK;
  }
  STDMETHOD(Clone)(Base** ppEnum) override;

  // Set by Init; the position is the enumerator's own state and takes no lock.
  CComPtr<IUnknown> m_spUnk;
  CollType* m_pcollection = nullptr;
  detail::EnumPosition<CollType> m_pos;
};

template <class Base, const IID* piid, class T, class Copy, class CollType, class ThreadModel = CComObjectThreadModel>
class CComEnumOnSTL : public IEnumOnSTLImpl<Base, piid, T, Copy, CollType>, public CComObjectRootEx<ThreadModel> {
 public:
  typedef CComEnumOnSTL<Base, piid, T, Copy, CollType, ThreadModel> _CComEnum;
  typedef IEnumOnSTLImpl<Base, piid, T, Copy, CollType> _CComEnumBase;
  BEGIN_COM_MAP(_CComEnum)
  COM_INTERFACE_ENTRY_IID(*piid, _CComEnumBase)
  END_COM_MAP()
};

template <class Base, const IID* piid, class T, class Copy, class CollType>
STDMETHODIMP IEnumOnSTLImpl<Base, piid, T, Copy, CollType>::Clone(Base** ppEnum) {
  typedef CComObject<CComEnumOnSTL<Base, piid, T, Copy, CollType>> _class;
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  if (!m_pcollection) return E_FAIL;
  _class* p = nullptr;
  HRESULT hr = _class::CreateInstance(&p);
  if (FAILED(hr)) return hr;
  hr = p->Init(m_spUnk, *m_pcollection);
  if (SUCCEEDED(hr)) {
    p->m_pos = m_pos;
    hr = p->_InternalQueryInterface(*piid, reinterpret_cast<void**>(ppEnum));
  }
  if (FAILED(hr)) delete p;
  return hr;
}

}  // namespace ATL
