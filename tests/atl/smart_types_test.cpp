// CComPtr, CComQIPtr, CComBSTR and CComVariant.
#include <gtest/gtest.h>
#include <atl.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "counting_unknown.h"

using atl_test::CountingUnknown;

namespace {

std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(u"<null>"); }

}  // namespace

TEST(CComPtr, ReferenceCountsOfEachOperation) {
  struct Row {
    const char* what;
    std::function<void(CountingUnknown&, CountingUnknown&)> run;
    ULONG refsA, refsB;  // while the pointers made in `run` are gone
  };
  const Row rows[] = {
      {"construct and destroy", [](CountingUnknown& a, CountingUnknown&) { CComPtr<ITestOther> p(&a); }, 0, 0},
      {"copy", [](CountingUnknown& a, CountingUnknown&) {
         CComPtr<ITestOther> p(&a);
         CComPtr<ITestOther> q(p);
         EXPECT_EQ(2u, a.refs);
       }, 0, 0},
      {"move", [](CountingUnknown& a, CountingUnknown&) {
         CComPtr<ITestOther> p(&a);
         CComPtr<ITestOther> q(std::move(p));
         EXPECT_EQ(1u, a.refs);
         EXPECT_EQ(nullptr, p.p);
       }, 0, 0},
      {"assign another", [](CountingUnknown& a, CountingUnknown& b) {
         CComPtr<ITestOther> p(&a);
         p = &b;
         EXPECT_EQ(0u, a.refs);
         EXPECT_EQ(1u, b.refs);
       }, 0, 0},
      {"assign the same", [](CountingUnknown& a, CountingUnknown&) {
         CComPtr<ITestOther> p(&a);
         CComPtr<ITestOther>& same = p;
         p = same;
         p = &a;
         EXPECT_EQ(1u, a.refs);
       }, 0, 0},
      {"attach takes the reference", [](CountingUnknown& a, CountingUnknown& b) {
         b.AddRef();
         CComPtr<ITestOther> p(&a);
         p.Attach(&b);
         EXPECT_EQ(0u, a.refs);
         EXPECT_EQ(1u, b.refs);
       }, 0, 0},
      {"detach gives it away", [](CountingUnknown& a, CountingUnknown&) {
         CComPtr<ITestOther> p(&a);
         EXPECT_EQ(&a, p.Detach());
         EXPECT_EQ(nullptr, p.p);
       }, 1, 0},
      {"release", [](CountingUnknown& a, CountingUnknown&) {
         CComPtr<ITestOther> p(&a);
         p.Release();
         p.Release();
         EXPECT_EQ(0u, a.refs);
       }, 0, 0},
      {"copy to", [](CountingUnknown& a, CountingUnknown&) {
         CComPtr<ITestOther> p(&a);
         ITestOther* out = nullptr;
         EXPECT_EQ(S_OK, p.CopyTo(&out));
         EXPECT_EQ(E_POINTER, p.CopyTo(nullptr));
         EXPECT_EQ(&a, out);
       }, 1, 0},
      {"query interface", [](CountingUnknown& a, CountingUnknown&) {
         CComPtr<ITestOther> p(&a);
         CComPtr<IUnknown> u;
         EXPECT_EQ(S_OK, p.QueryInterface(&u));
         EXPECT_EQ(2u, a.refs);
         EXPECT_TRUE(p.IsEqualObject(u));
       }, 0, 0},
      {"out parameter", [](CountingUnknown& a, CountingUnknown&) {
         CComPtr<IUnknown> u;
         EXPECT_EQ(S_OK, a.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)));
         EXPECT_EQ(1u, a.refs);
       }, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CountingUnknown a, b;
    row.run(a, b);
    EXPECT_EQ(row.refsA, a.refs);
    EXPECT_EQ(row.refsB, b.refs);
  }
}

TEST(CComQIPtr, QueriesWhatItIsGiven) {
  CountingUnknown a;
  IUnknown* unk = &a;
  {
    CComQIPtr<ITestOther> p(unk);
    ASSERT_NE(nullptr, p.p);
    EXPECT_EQ(1u, a.refs);
    a.answersOther = false;
    CComQIPtr<ITestOther> q(unk);
    EXPECT_EQ(nullptr, q.p);
    EXPECT_EQ(1u, a.refs);
    q = unk;
    EXPECT_EQ(nullptr, q.p);
    p = unk;  // the failed query releases what it held
    EXPECT_EQ(nullptr, p.p);
    EXPECT_EQ(0u, a.refs);
    a.answersOther = true;
    CComQIPtr<IUnknown> u(static_cast<IUnknown*>(&a));
    EXPECT_EQ(1u, a.refs);
  }
  EXPECT_EQ(0u, a.refs);
}

TEST(CComBSTR, ConstructionCopyAndAppend) {
  CComBSTR empty;
  EXPECT_EQ(nullptr, empty.m_str);
  EXPECT_EQ(0u, empty.Length());
  EXPECT_TRUE(!empty);
  CComBSTR text(u"abc");
  EXPECT_EQ(3u, text.Length());
  EXPECT_EQ(6u, text.ByteLength());

  // Copies keep embedded NULs and the NULL/empty difference.
  BSTR raw = SysAllocStringLen(u"a\0b", 3);
  CComBSTR withNul;
  withNul.Attach(raw);
  CComBSTR copy(withNul);
  EXPECT_EQ(3u, copy.Length());
  EXPECT_EQ(u'b', copy.m_str[2]);
  EXPECT_NE(raw, copy.m_str);
  EXPECT_EQ(nullptr, CComBSTR(empty).m_str);
  CComBSTR blank(u"");
  BSTR blankCopy = blank.Copy();
  EXPECT_NE(nullptr, blankCopy);
  EXPECT_EQ(0u, SysStringLen(blankCopy));
  SysFreeString(blankCopy);

  struct Row {
    const char16_t* start;  // NULL for a NULL string
    const char16_t* appended;
    int count;  // characters of `appended`; -1: Append(LPCOLESTR)
    HRESULT hr;
    const char16_t* result;  // NULL for a NULL string
  };
  const Row rows[] = {
      {nullptr, u"xy", -1, S_OK, u"xy"},       {u"ab", nullptr, -1, S_OK, u"ab"},
      {u"ab", u"cd", -1, S_OK, u"abcd"},       {u"ab", u"cdef", 2, S_OK, u"abcd"},
      {nullptr, nullptr, -1, S_OK, nullptr},   {u"ab", u"cd", -2, E_INVALIDARG, u"ab"},
      {nullptr, u"", -1, S_OK, u""},
  };
  for (const Row& row : rows) {
    CComBSTR s(row.start);
    HRESULT hr = row.count == -1 ? s.Append(row.appended) : s.Append(row.appended, row.count);
    EXPECT_EQ(row.hr, hr);
    EXPECT_EQ(row.result ? std::u16string(row.result) : std::u16string(u"<null>"), Text(s));
  }

  CComBSTR a(u"ab");
  a += CComBSTR(u"cd");
  a += u'e';
  EXPECT_EQ(u"abcde", Text(a));
  BSTR out = reinterpret_cast<BSTR>(0x1);
  EXPECT_EQ(E_POINTER, a.CopyTo(static_cast<BSTR*>(nullptr)));
  EXPECT_EQ(S_OK, a.CopyTo(&out));
  EXPECT_EQ(u"abcde", Text(out));
  SysFreeString(out);
  BSTR detached = a.Detach();
  EXPECT_EQ(nullptr, a.m_str);
  SysFreeString(detached);
}

TEST(CComBSTR, AnsiTextUsesTheThreadCodePage) {
  LCID saved = GetThreadLocale();
  struct Row {
    LCID locale;
    const char* ansi;
    const char16_t* wide;
  };
  const Row rows[] = {
      {0x0407, "\xE4", u"\u00e4"},  // German: Windows-1252
      {0x0419, "\xC0", u"\u0410"},  // Russian: Windows-1251
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(SetThreadLocale(row.locale));
    EXPECT_EQ(std::u16string(row.wide), Text(CComBSTR(row.ansi))) << row.locale;
  }
  SetThreadLocale(saved);
}

TEST(CComBSTR, OrderIsTheUserLocaleCollation) {
  std::map<CComBSTR, int> m;
  m[CComBSTR(u"b")] = 1;
  m[CComBSTR(u"A")] = 2;
  m[CComBSTR(u"a")] = 3;
  m[CComBSTR(u"a")] = 4;  // the same key
  std::vector<std::u16string> keys;
  for (const auto& kv : m) keys.push_back(Text(kv.first));
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"A", u"b"}), keys);
  EXPECT_EQ(4, m[CComBSTR(u"a")]);
  EXPECT_TRUE(CComBSTR(u"abc") == u"abc");
  EXPECT_FALSE(CComBSTR(u"abc") == CComBSTR(u"abd"));
}

TEST(CComVariant, ConstructorsGiveTypeAndValue) {
  struct Row {
    CComVariant v;
    VARTYPE vt;
    LONGLONG value;
  };
  const Row rows[] = {
      {CComVariant(), VT_EMPTY, 0},
      {CComVariant(true), VT_BOOL, VARIANT_TRUE},
      {CComVariant(false), VT_BOOL, VARIANT_FALSE},
      {CComVariant(42), VT_I4, 42},
      {CComVariant(static_cast<LONG>(-7)), VT_I4, -7},
      {CComVariant(static_cast<short>(-3)), VT_I2, -3},
      {CComVariant(static_cast<BYTE>(200)), VT_UI1, 200},
      {CComVariant(static_cast<unsigned int>(9)), VT_UI4, 9},
      {CComVariant(static_cast<LONGLONG>(1) << 40), VT_I8, static_cast<LONGLONG>(1) << 40},
      {CComVariant(5, VT_ERROR), VT_ERROR, 5},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.vt, row.v.vt);
    LONGLONG got = row.vt == VT_I8 ? row.v.llVal
                   : row.vt == VT_I2 || row.vt == VT_BOOL ? row.v.iVal
                   : row.vt == VT_UI1 ? row.v.bVal
                   : row.vt == VT_EMPTY ? 0
                                        : row.v.lVal;
    EXPECT_EQ(row.value, got) << row.vt;
  }
  CComVariant d(2.5);
  EXPECT_EQ(VT_R8, d.vt);
  EXPECT_EQ(2.5, d.dblVal);
  CComVariant s(u"text");
  EXPECT_EQ(VT_BSTR, s.vt);
  EXPECT_EQ(u"text", Text(s.bstrVal));
  CComVariant nullText(static_cast<LPCOLESTR>(nullptr));
  EXPECT_EQ(VT_BSTR, nullText.vt);
  EXPECT_EQ(nullptr, nullText.bstrVal);
}

TEST(CComVariant, CopyChangeTypeAndClear) {
  CComVariant s(u"42");
  CComVariant copy(s);
  EXPECT_NE(s.bstrVal, copy.bstrVal);
  EXPECT_TRUE(copy == s);
  EXPECT_EQ(S_OK, copy.ChangeType(VT_I4));
  EXPECT_EQ(VT_I4, copy.vt);
  EXPECT_EQ(42, copy.lVal);
  EXPECT_FALSE(copy == s);
  CComVariant n(7);
  EXPECT_EQ(S_OK, n.ChangeType(VT_BSTR, &copy));
  EXPECT_EQ(u"42", Text(n.bstrVal));
  EXPECT_EQ(DISP_E_TYPEMISMATCH, CComVariant(u"x").ChangeType(VT_I4));
  EXPECT_EQ(S_OK, s.Clear());
  EXPECT_EQ(VT_EMPTY, s.vt);
  BSTR out = nullptr;
  EXPECT_EQ(S_OK, n.CopyTo(&out));
  EXPECT_EQ(u"42", Text(out));
  SysFreeString(out);
}

TEST(CComVariant, InterfaceReferences) {
  CountingUnknown a, b;
  {
    CComVariant v(static_cast<IUnknown*>(&a));
    EXPECT_EQ(VT_UNKNOWN, v.vt);
    EXPECT_EQ(1u, a.refs);
    CComVariant copy(v);
    EXPECT_EQ(2u, a.refs);
    copy = static_cast<IUnknown*>(&b);
    EXPECT_EQ(1u, a.refs);
    EXPECT_EQ(1u, b.refs);
    copy = v;
    EXPECT_EQ(2u, a.refs);
    EXPECT_EQ(0u, b.refs);
    // Assigning the pointer a variant already holds keeps it alive.
    copy = static_cast<IUnknown*>(copy.punkVal);
    EXPECT_EQ(2u, a.refs);

    VARIANT raw;
    VariantInit(&raw);
    EXPECT_EQ(S_OK, copy.Detach(&raw));
    EXPECT_EQ(VT_EMPTY, copy.vt);
    EXPECT_EQ(2u, a.refs);
    CComVariant taken;
    EXPECT_EQ(S_OK, taken.Attach(&raw));
    EXPECT_EQ(VT_EMPTY, raw.vt);
    EXPECT_EQ(2u, a.refs);
  }
  EXPECT_EQ(0u, a.refs);
  EXPECT_EQ(0u, b.refs);
}
