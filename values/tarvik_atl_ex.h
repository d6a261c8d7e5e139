// TarvikAtlEx: the copy policies, element holder, snapshot owner and snapshot collection that the
// string collections and the result collections are made of.
#pragma once

#include <atl.h>

#include <map>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace TarvikAtlEx {

// Runs the body of a COM method that allocates in standard containers: no exception leaves it.
template <class Body>
HRESULT NoThrow(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// One counted interface pointer that standard containers can copy, assign and destroy.
template <class I>
class CComPtrAdapt {
 public:
  CComPtrAdapt() = default;
  explicit CComPtrAdapt(I* p) : m_p(p) {}
  CComPtrAdapt(const CComPtrAdapt& other) : m_p(other.m_p.p) {}
  CComPtrAdapt(CComPtrAdapt&& other) noexcept { m_p.Attach(other.m_p.Detach()); }
  CComPtrAdapt& operator=(const CComPtrAdapt& other) {
    m_p = other.m_p.p;
    return *this;
  }
  CComPtrAdapt& operator=(CComPtrAdapt&& other) noexcept {
    if (this != &other) m_p.Attach(other.m_p.Detach());
    return *this;
  }
  // Assigning the pointer already held changes no reference count.
  CComPtrAdapt& operator=(I* p) {
    if (m_p.p != p) m_p = p;
    return *this;
  }

  I* get() const { return m_p.p; }

 private:
  CComPtr<I> m_p;
};

// The order of the keyed collections: the user locale's collation (VarBstrCmp for
// LOCALE_USER_DEFAULT and flags 0, through its sort key, so that a step of a lookup is a byte
// comparison), and where the collation calls two texts equal, their code units. Only identical
// texts are one key: the composed and decomposed spellings of a name, or two names that differ by
// a character the collation ignores, are different files and stay different keys.
struct CollatedOrder {
  std::string_view sortKey;
  std::u16string_view text;
  bool operator<(const CollatedOrder& other) const {
    if (int byKey = sortKey.compare(other.sortKey)) return byKey < 0;
    return text < other.text;
  }
};

// A text up to its first NUL (NULL is the empty text).
inline std::u16string_view KeyText(BSTR key) {
  return key ? std::u16string_view(key, std::char_traits<OLECHAR>::length(key)) : std::u16string_view();
}

// A map key that keeps its sort key.
class CCollatedKey {
 public:
  CCollatedKey() = default;
  // The key is taken as SysAllocString takes it: up to its first NUL, NULL stays NULL.
  explicit CCollatedKey(BSTR key) : m_str(key) { m_sortKey = SortKeyOf(m_str.m_str); }
  // Takes key's string itself when it holds no NUL, else a copy up to its first NUL.
  explicit CCollatedKey(CComBSTR&& key) {
    if (key.m_str && std::char_traits<OLECHAR>::length(key.m_str) == key.Length())
      m_str.Attach(key.Detach());
    else
      m_str = static_cast<LPCOLESTR>(key.m_str);
    m_sortKey = SortKeyOf(m_str.m_str);
  }
  static std::string SortKeyOf(BSTR key) {
    const std::u16string_view text = KeyText(key);
    return platform::SortKeyForUserLocale(text.data(), static_cast<UINT>(text.size()));
  }
  // The stored copy ends at the text's first NUL, so its length is the text's: no scan per comparison.
  CollatedOrder order() const { return {m_sortKey, std::u16string_view(m_str.m_str, m_str.Length())}; }
  // True when a non-NULL key could not be copied.
  bool Failed(BSTR source) const { return source && !m_str.m_str; }

  const CComBSTR& str() const { return m_str; }

 private:
  CComBSTR m_str;
  std::string m_sortKey;
};

// What a lookup by a caller's text compares with the keys: made once per lookup, the text not copied.
class CCollatedProbe {
 public:
  explicit CCollatedProbe(BSTR key) : m_text(KeyText(key)), m_sortKey(CCollatedKey::SortKeyOf(key)) {}
  CollatedOrder order() const { return {m_sortKey, m_text}; }

 private:
  std::u16string_view m_text;
  std::string m_sortKey;
};

// Lets a map keyed by CCollatedKey be searched with a probe.
struct CCollatedLess {
  using is_transparent = void;
  bool operator()(const CCollatedKey& a, const CCollatedKey& b) const { return a.order() < b.order(); }
  bool operator()(const CCollatedKey& a, const CCollatedProbe& b) const { return a.order() < b.order(); }
  bool operator()(const CCollatedProbe& a, const CCollatedKey& b) const { return a.order() < b.order(); }
};

// Copy policy: hands a stored element (Source) to a caller as Dest.
template <class Dest, class Source>
class GenericCopy;

template <>
class GenericCopy<BSTR, CComBSTR> {
 public:
  static HRESULT copy(BSTR* pTo, const CComBSTR* pFrom) {
    if (!pTo) return E_POINTER;
    return pFrom->CopyTo(pTo);
  }
  static void init(BSTR* p) { *p = nullptr; }
  static void destroy(BSTR* p) { SysFreeString(*p); }
};

template <>
class GenericCopy<VARIANT, CComBSTR> {
 public:
  static HRESULT copy(VARIANT* pTo, const CComBSTR* pFrom) {
    if (!pTo) return E_POINTER;
    HRESULT hr = VariantClear(pTo);
    if (FAILED(hr)) return hr;
    pTo->vt = VT_BSTR;
    pTo->bstrVal = pFrom->Copy();
    if (!pTo->bstrVal && pFrom->m_str) {
      pTo->vt = VT_EMPTY;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  static void init(VARIANT* p) { VariantInit(p); }
  static void destroy(VARIANT* p) { VariantClear(p); }
};

template <class I>
class GenericCopy<VARIANT, CComPtrAdapt<I>> {
 public:
  static HRESULT copy(VARIANT* pTo, const CComPtrAdapt<I>* pFrom) {
    if (!pTo) return E_POINTER;
    HRESULT hr = VariantClear(pTo);
    if (FAILED(hr)) return hr;
    pTo->vt = VT_DISPATCH;
    pTo->pdispVal = pFrom->get();
    if (pTo->pdispVal) pTo->pdispVal->AddRef();
    return S_OK;
  }
  static void init(VARIANT* p) { VariantInit(p); }
  static void destroy(VARIANT* p) { VariantClear(p); }
};

template <class I>
class GenericCopy<I*, CComPtrAdapt<I>> {
 public:
  static HRESULT copy(I** pTo, const CComPtrAdapt<I>* pFrom) {
    if (!pTo) return E_POINTER;
    *pTo = pFrom->get();
    if (*pTo) (*pTo)->AddRef();
    return S_OK;
  }
  static void init(I** p) { *p = nullptr; }
  static void destroy(I** p) {
    if (*p) (*p)->Release();
  }
};

// Copy policy over a map entry: hands out its mapped value, not its key.
template <class MapType, class Dest>
class MapCopy {
 public:
  using Inner = GenericCopy<Dest, typename MapType::mapped_type>;
  static HRESULT copy(Dest* pTo, const typename MapType::value_type* pFrom) { return Inner::copy(pTo, &pFrom->second); }
  static void init(Dest* p) { Inner::init(p); }
  static void destroy(Dest* p) { Inner::destroy(p); }
};

// A bare COM object that owns one container: the owner of a snapshot while enumerators walk it.
template <class CollType, class ThreadModel = CComObjectThreadModel>
class CGenericDataHolder : public IUnknown, public CComObjectRootEx<ThreadModel> {
 public:
  BEGIN_COM_MAP(CGenericDataHolder)
  COM_INTERFACE_ENTRY(IUnknown)
  END_COM_MAP()

  CollType m_coll;  // written once before any enumerator sees it, read-only after
};

// Count and an enumerator over a snapshot of the container, for collections whose Item is not the
// numbered Item of the platform's ICollectionOnSTLImpl (a keyed map). _NewEnum copies the container
// into a new Holder and enumerates that, so later changes are not seen. The caller holds the
// object lock around get__NewEnum.
template <class T, class CollType, class ItemType, class CopyItem, class EnumType, class Holder>
class ICollectionOnSTLCopyImpl : public T {
 public:
  STDMETHOD(get_Count)(LONG* pcount) override {
    if (!pcount) return E_POINTER;
    *pcount = static_cast<LONG>(m_coll.size());
    return S_OK;
  }

  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) override {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    CComObject<Holder>* holder = nullptr;
    HRESULT hr = CComObject<Holder>::CreateInstance(&holder);
    if (FAILED(hr)) return hr;
    CComPtr<IUnknown> holderRef(holder->GetUnknown());
    hr = NoThrow([&] { return CopyCollection(holder->m_coll); });
    if (FAILED(hr)) return hr;
    CComObject<EnumType>* enumerator = nullptr;
    hr = CComObject<EnumType>::CreateInstance(&enumerator);
    if (FAILED(hr)) return hr;
    CComPtr<IUnknown> enumRef(enumerator->GetUnknown());
    hr = enumerator->Init(holderRef, holder->m_coll);
    if (FAILED(hr)) return hr;
    *ppUnk = enumRef.Detach();
    return S_OK;
  }

  CollType m_coll;

 private:
  // Every key and value copied with its byte length; a string that cannot be copied fails.
  HRESULT CopyCollection(CollType& to) const {
    to = m_coll;
    auto source = m_coll.begin();
    for (auto it = to.begin(); it != to.end(); ++it, ++source) {
      if (!SameStrings(it->first, source->first) || !SameStrings(it->second, source->second)) return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  static bool SameStrings(const CCollatedKey& a, const CCollatedKey& b) { return !a.str() == !b.str(); }
  static bool SameStrings(const CComBSTR& a, const CComBSTR& b) { return !a == !b; }
  template <class Other>
  static bool SameStrings(const Other&, const Other&) {
    return true;
  }
};

}  // namespace TarvikAtlEx
