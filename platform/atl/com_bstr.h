// CComBSTR: owns one BSTR (NULL is a value of its own, distinct from the empty string).
#pragma once

#include <platform.h>

#include <cstring>
#include <memory>
#include <utility>

namespace ATL {

namespace detail {

// ANSI text in the calling thread's code page, as a new BSTR (NULL for NULL).
inline BSTR BstrFromAnsi(LPCSTR psz) {
  if (!psz) return nullptr;
  int n = MultiByteToWideChar(CP_THREAD_ACP, 0, psz, -1, nullptr, 0);
  if (n <= 0) return SysAllocString(u"");
  BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
  if (b) MultiByteToWideChar(CP_THREAD_ACP, 0, psz, -1, b, n);
  return b;
}

}  // namespace detail

class CComBSTR {
 public:
  BSTR m_str;

  CComBSTR() : m_str(nullptr) {}
  // nSize characters, uninitialised.
  explicit CComBSTR(int nSize) : m_str(nSize == 0 ? nullptr : SysAllocStringLen(nullptr, static_cast<UINT>(nSize))) {}
  CComBSTR(int nSize, LPCOLESTR sz) : m_str(nSize == 0 ? nullptr : SysAllocStringLen(sz, static_cast<UINT>(nSize))) {}
  CComBSTR(LPCOLESTR pSrc) : m_str(pSrc ? SysAllocString(pSrc) : nullptr) {}
  CComBSTR(LPCSTR pSrc) : m_str(detail::BstrFromAnsi(pSrc)) {}
  CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {}
  CComBSTR(CComBSTR&& src) noexcept : m_str(src.m_str) { src.m_str = nullptr; }
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& src) {
    if (m_str != src.m_str) {
      SysFreeString(m_str);
      m_str = src.Copy();
    }
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& src) noexcept {
    if (this != std::addressof(src)) {
      SysFreeString(m_str);
      m_str = src.m_str;
      src.m_str = nullptr;
    }
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR pSrc) {
    if (pSrc != m_str) {
      SysFreeString(m_str);
      m_str = pSrc ? SysAllocString(pSrc) : nullptr;
    }
    return *this;
  }
  CComBSTR& operator=(LPCSTR pSrc) {
    SysFreeString(m_str);
    m_str = detail::BstrFromAnsi(pSrc);
    return *this;
  }

  unsigned int Length() const { return SysStringLen(m_str); }
  unsigned int ByteLength() const { return SysStringByteLen(m_str); }
  operator BSTR() const { return m_str; }
  // Only for an empty string: the callee fills it (an out parameter).
  BSTR* operator&() { return &m_str; }
  bool operator!() const { return m_str == nullptr; }

  // A new BSTR with the same bytes (embedded NULs kept); NULL for NULL.
  BSTR Copy() const {
    if (!m_str) return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), SysStringByteLen(m_str));
  }
  HRESULT CopyTo(BSTR* pbstr) const {
    if (!pbstr) return E_POINTER;
    *pbstr = Copy();
    if (!*pbstr && m_str) return E_OUTOFMEMORY;
    return S_OK;
  }
  HRESULT CopyTo(VARIANT* pvarDest) const {
    if (!pvarDest) return E_POINTER;
    pvarDest->vt = VT_BSTR;
    pvarDest->bstrVal = Copy();
    if (!pvarDest->bstrVal && m_str) {
      pvarDest->vt = VT_EMPTY;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  void Attach(BSTR src) {
    if (m_str != src) {
      SysFreeString(m_str);
      m_str = src;
    }
  }
  BSTR Detach() {
    BSTR s = m_str;
    m_str = nullptr;
    return s;
  }
  void Empty() {
    SysFreeString(m_str);
    m_str = nullptr;
  }

  HRESULT Append(LPCOLESTR lpsz, int nLen) {
    if (!lpsz || (m_str && nLen == 0)) return S_OK;
    if (nLen < 0) return E_INVALIDARG;
    UINT n1 = Length();
    BSTR b = SysAllocStringLen(nullptr, n1 + static_cast<UINT>(nLen));
    if (!b) return E_OUTOFMEMORY;
    if (n1) std::memcpy(b, m_str, n1 * sizeof(OLECHAR));
    std::memcpy(b + n1, lpsz, static_cast<size_t>(nLen) * sizeof(OLECHAR));
    b[n1 + static_cast<UINT>(nLen)] = 0;
    SysFreeString(m_str);
    m_str = b;
    return S_OK;
  }
  HRESULT Append(LPCOLESTR lpsz) {
    return lpsz ? Append(lpsz, static_cast<int>(std::char_traits<char16_t>::length(lpsz))) : S_OK;
  }
  HRESULT Append(const CComBSTR& bstrSrc) { return AppendBSTR(bstrSrc.m_str); }
  HRESULT Append(LPCSTR lpsz) {
    CComBSTR w(lpsz);
    if (lpsz && !w.m_str) return E_OUTOFMEMORY;
    return AppendBSTR(w.m_str);
  }
  HRESULT Append(OLECHAR ch) { return Append(&ch, 1); }
  HRESULT Append(char ch) {
    char s[2] = {ch, 0};
    return Append(static_cast<LPCSTR>(s));
  }
  HRESULT AppendBSTR(BSTR p) {
    if (!p) return S_OK;
    return Append(p, static_cast<int>(SysStringLen(p)));
  }
  HRESULT AppendBytes(const char* lpsz, int nLen) {
    if (!lpsz || nLen == 0) return S_OK;
    if (nLen < 0) return E_INVALIDARG;
    UINT n1 = ByteLength();
    BSTR b = SysAllocStringByteLen(nullptr, n1 + static_cast<UINT>(nLen));
    if (!b) return E_OUTOFMEMORY;
    if (n1) std::memcpy(b, m_str, n1);
    std::memcpy(reinterpret_cast<char*>(b) + n1, lpsz, static_cast<size_t>(nLen));
    SysFreeString(m_str);
    m_str = b;
    return S_OK;
  }
  CComBSTR& operator+=(const CComBSTR& s) {
    AppendBSTR(s.m_str);
    return *this;
  }
  CComBSTR& operator+=(LPCOLESTR s) {
    Append(s);
    return *this;
  }
  CComBSTR& operator+=(OLECHAR ch) {
    Append(ch);
    return *this;
  }

  HRESULT ToLower() {
    for (UINT i = 0; i < Length(); ++i)
      if (m_str[i] >= u'A' && m_str[i] <= u'Z') m_str[i] = static_cast<OLECHAR>(m_str[i] + 32);
    return S_OK;
  }
  HRESULT ToUpper() {
    for (UINT i = 0; i < Length(); ++i)
      if (m_str[i] >= u'a' && m_str[i] <= u'z') m_str[i] = static_cast<OLECHAR>(m_str[i] - 32);
    return S_OK;
  }

  bool LoadString(HINSTANCE hInst, UINT nID) {
    const OLECHAR* text = nullptr;
    int n = ::LoadStringW(hInst, nID, reinterpret_cast<LPWSTR>(&text), 0);
    Empty();
    if (n <= 0) return false;
    m_str = SysAllocStringLen(text, static_cast<UINT>(n));
    return m_str != nullptr;
  }

  // Ordering and equality are the user locale's collation (a NULL string sorts as empty), so
  // standard containers keyed by CComBSTR follow VarBstrCmp.
  bool operator<(const CComBSTR& other) const {
    return VarBstrCmp(m_str, other.m_str, LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_LT);
  }
  bool operator>(const CComBSTR& other) const {
    return VarBstrCmp(m_str, other.m_str, LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_GT);
  }
  // Equality is exact: the same characters (NULL equals only NULL or the empty string).
  bool operator==(const CComBSTR& other) const { return Equal(m_str, other.m_str); }
  bool operator!=(const CComBSTR& other) const { return !Equal(m_str, other.m_str); }
  bool operator==(LPCOLESTR s) const {
    UINT n = s ? static_cast<UINT>(std::char_traits<char16_t>::length(s)) : 0;
    return Length() == n && (n == 0 || std::memcmp(m_str, s, n * sizeof(OLECHAR)) == 0);
  }
  bool operator!=(LPCOLESTR s) const { return !(*this == s); }
  bool operator==(std::nullptr_t) const { return m_str == nullptr; }
  bool operator!=(std::nullptr_t) const { return m_str != nullptr; }

 private:
  static bool Equal(BSTR a, BSTR b) {
    UINT na = SysStringByteLen(a), nb = SysStringByteLen(b);
    return na == nb && (na == 0 || std::memcmp(a, b, na) == 0);
  }
};

}  // namespace ATL
