// StringVector and StringMap through their vtables and through IDispatch.
#include <gtest/gtest.h>

#include "values_fixture.h"

namespace values_test {
namespace {

using StringVector = Values;
using StringMap = Values;

std::vector<std::string> Texts(const std::vector<CComVariant>& values) {
  std::vector<std::string> out;
  for (const CComVariant& v : values) {
    EXPECT_EQ(v.vt, VT_BSTR);
    out.push_back(v.vt == VT_BSTR ? Text(v.bstrVal) : "?");
  }
  return out;
}

std::vector<CComVariant> Enumerate(IStringVector* v) {
  CComPtr<IUnknown> e;
  EXPECT_EQ(v->get__NewEnum(&e), S_OK);
  return e ? Drain(e) : std::vector<CComVariant>{};
}

std::vector<CComVariant> Enumerate(IStringMap* m) {
  CComPtr<IUnknown> e;
  EXPECT_EQ(m->get__NewEnum(&e), S_OK);
  return e ? Drain(e) : std::vector<CComVariant>{};
}

TEST_F(StringVector, IndexBasesAndErrors) {
  CComPtr<IStringVector> v = Create<IStringVector>(CLSID_StringVector);
  LONG count = -1;
  EXPECT_EQ(v->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);

  struct Row {
    LONG index;
    HRESULT item;
  };
  // Item on an empty vector, then on {a, b, c}.
  for (Row row : {Row{1, E_FAIL}, Row{0, E_INVALIDARG}, Row{-1, E_INVALIDARG}}) {
    BSTR out = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(v->get_Item(row.index, &out), row.item) << row.index;
  }
  EXPECT_EQ(v->Remove(0), E_FAIL);

  for (const char16_t* s : {u"a", u"b", u"c"}) EXPECT_EQ(v->Add(CComBSTR(s)), S_OK);
  for (Row row : {Row{0, E_INVALIDARG}, Row{1, S_OK}, Row{3, S_OK}, Row{4, E_FAIL}}) {
    CComBSTR out;
    EXPECT_EQ(v->get_Item(row.index, &out), row.item) << row.index;
  }
  EXPECT_EQ(v->get_Item(1, nullptr), E_POINTER);
  EXPECT_EQ(v->get_Count(nullptr), E_POINTER);

  // Item counts from 1, Remove from 0: Remove(1) takes b.
  CComBSTR first;
  ASSERT_EQ(v->get_Item(1, &first), S_OK);
  EXPECT_EQ(Text(first), "a");
  EXPECT_EQ(v->Remove(3), E_FAIL);
  EXPECT_EQ(v->Remove(-1), E_FAIL);
  EXPECT_EQ(v->Remove(1), S_OK);
  EXPECT_EQ(Texts(Enumerate(v)), (std::vector<std::string>{"a", "c"}));

  EXPECT_EQ(v->Clear(), S_OK);
  EXPECT_EQ(v->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(StringVector, NullAndEmbeddedNulElements) {
  CComPtr<IStringVector> v = Create<IStringVector>(CLSID_StringVector);
  ASSERT_EQ(v->Add(nullptr), S_OK);
  ASSERT_EQ(v->Add(Bstr(std::u16string(u"ab\0cd", 5))), S_OK);
  ASSERT_EQ(v->Add(CComBSTR(u"")), S_OK);

  CComBSTR null, cut, empty;
  ASSERT_EQ(v->get_Item(1, &null), S_OK);
  EXPECT_TRUE(IsNull(null));
  ASSERT_EQ(v->get_Item(2, &cut), S_OK);
  EXPECT_EQ(Text(cut), "ab");
  EXPECT_EQ(SysStringLen(cut), 2u);
  ASSERT_EQ(v->get_Item(3, &empty), S_OK);
  EXPECT_FALSE(IsNull(empty));

  std::vector<CComVariant> all = Enumerate(v);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].vt, VT_BSTR);
  EXPECT_EQ(all[0].bstrVal, nullptr);
  EXPECT_EQ(Text(all[1].bstrVal), "ab");
}

TEST_F(StringVector, EnumeratorWalksTheLiveVector) {
  CComPtr<IStringVector> v = Create<IStringVector>(CLSID_StringVector);
  v->Add(CComBSTR(u"a"));
  CComPtr<IUnknown> unk;
  ASSERT_EQ(v->get__NewEnum(&unk), S_OK);
  EXPECT_EQ(v->get__NewEnum(nullptr), E_POINTER);
  CComPtr<IEnumVARIANT> e = Query<IEnumVARIANT>(unk);

  // Only IUnknown and IEnumVARIANT; no free-threaded marshaler.
  CComPtr<IUnknown> other;
  EXPECT_EQ(unk->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
  EXPECT_EQ(unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&other)), E_NOINTERFACE);

  CComVariant got[3];
  ULONG fetched = 99;
  EXPECT_EQ(e->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  // Appended after the enumerator was made, before it passed the end: seen.
  v->Add(CComBSTR(u"b"));
  v->Add(CComBSTR(u"c"));
  CComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(Text(got[0].bstrVal), "b");
  EXPECT_EQ(Text(got[1].bstrVal), "c");
  EXPECT_EQ(e->Next(2, got, nullptr), E_POINTER);
  EXPECT_EQ(e->Next(1, nullptr, nullptr), E_POINTER);

  // The clone kept its own position; Skip and Reset.
  EXPECT_EQ(clone->Skip(1), S_OK);
  EXPECT_EQ(clone->Skip(5), S_FALSE);
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(Drain(clone).size(), 3u);

  // Removing under a walk never reads a freed element: it stops at the current end.
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(2), S_OK);
  v->Clear();
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

TEST_F(StringVector, EnumeratorKeepsTheVectorAlive) {
  CComPtr<IStringVector> v = Create<IStringVector>(CLSID_StringVector);
  v->Add(CComBSTR(u"kept"));
  CComPtr<IUnknown> e;
  ASSERT_EQ(v->get__NewEnum(&e), S_OK);
  v.Release();
  std::vector<CComVariant> all = Drain(e);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(Text(all[0].bstrVal), "kept");
}

TEST_F(StringVector, ThroughDispatchByName) {
  CComPtr<IDispatch> d = Create<IDispatch>(CLSID_StringVector);
  EXPECT_EQ(Call(d, u"Add", DISPATCH_METHOD, {CComVariant(u"x")}), S_OK);
  EXPECT_EQ(Call(d, u"Add", DISPATCH_METHOD, {CComVariant(u"y")}), S_OK);
  CComVariant count, item;
  EXPECT_EQ(Get(d, u"Count", &count), S_OK);
  EXPECT_EQ(count.vt, VT_I4);
  EXPECT_EQ(count.lVal, 2);
  EXPECT_EQ(Call(d, u"Item", DISPATCH_PROPERTYGET, {CComVariant(2)}, &item), S_OK);
  EXPECT_EQ(Text(item.bstrVal), "y");
  EXPECT_EQ(Call(d, u"Remove", DISPATCH_METHOD, {CComVariant(0)}), S_OK);
  EXPECT_EQ(Call(d, u"Clear", DISPATCH_METHOD, {}), S_OK);
  EXPECT_EQ(DispIdOf(d, u"_NewEnum"), DISPID_NEWENUM);
}

TEST_F(StringMap, KeysFollowTheUserLocaleCollation) {
  CComPtr<IStringMap> m = Create<IStringMap>(CLSID_StringMap);
  for (const char16_t* key : {u"b", u"A", u"a"}) EXPECT_EQ(m->Add(CComBSTR(key), CComBSTR(key)), S_OK);
  std::vector<std::string> order = Texts(Enumerate(m));
  ASSERT_EQ(order.size(), 3u);
  // Not the character-code order (A, a, b).
  EXPECT_NE(order, (std::vector<std::string>{"A", "a", "b"}));
  for (size_t i = 1; i < order.size(); ++i) {
    EXPECT_EQ(VarBstrCmp(CComBSTR(order[i - 1].c_str()), CComBSTR(order[i].c_str()), LOCALE_USER_DEFAULT, 0), VARCMP_LT)
        << "position " << i;
  }
}

TEST_F(StringMap, ItemAddAndRemove) {
  CComPtr<IStringMap> m = Create<IStringMap>(CLSID_StringMap);
  EXPECT_EQ(m->Add(CComBSTR(u"trunk/a.c"), CComBSTR(u"M")), S_OK);
  EXPECT_EQ(m->Add(CComBSTR(u"trunk/b.c"), nullptr), S_OK);

  struct Row {
    const char16_t* key;
    bool nullResult;
    HRESULT hr;
    const char16_t* value;  // nullptr: a NULL BSTR
  };
  const Row rows[] = {
      {u"trunk/a.c", false, S_OK, u"M"},
      {u"trunk/b.c", false, S_OK, nullptr},
      {u"trunk/A.c", false, E_INVALIDARG, nullptr},  // case counts
      {u"absent", true, E_INVALIDARG, nullptr},      // absent wins over a NULL result pointer
      {u"trunk/a.c", true, E_POINTER, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Text(CComBSTR(row.key)));
    CComBSTR out;
    EXPECT_EQ(m->get_Item(CComBSTR(row.key), row.nullResult ? nullptr : &out), row.hr);
    if (row.hr == S_OK) {
      EXPECT_EQ(IsNull(out), row.value == nullptr);
      if (row.value) {
        EXPECT_EQ(Text(out), Text(CComBSTR(row.value)));
      }
    }
  }

  // An existing key: the value is replaced and Count stays.
  EXPECT_EQ(m->Add(CComBSTR(u"trunk/a.c"), CComBSTR(u"A")), S_OK);
  LONG count = 0;
  EXPECT_EQ(m->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  CComBSTR replaced;
  EXPECT_EQ(m->get_Item(CComBSTR(u"trunk/a.c"), &replaced), S_OK);
  EXPECT_EQ(Text(replaced), "A");

  // Keys and values are stored up to an embedded NUL; a NULL key is the empty one.
  EXPECT_EQ(m->Add(Bstr(std::u16string(u"k\0ey", 4)), Bstr(std::u16string(u"v\0al", 4))), S_OK);
  CComBSTR cut;
  EXPECT_EQ(m->get_Item(CComBSTR(u"k"), &cut), S_OK);
  EXPECT_EQ(Text(cut), "v");
  EXPECT_EQ(m->Add(nullptr, CComBSTR(u"null key")), S_OK);
  CComBSTR viaEmpty;
  EXPECT_EQ(m->get_Item(CComBSTR(u""), &viaEmpty), S_OK);
  EXPECT_EQ(Text(viaEmpty), "null key");

  // Remove erases the entry; an absent key is no error.
  EXPECT_EQ(m->Remove(CComBSTR(u"trunk/a.c")), S_OK);
  EXPECT_EQ(m->Remove(CComBSTR(u"absent")), S_OK);
  CComBSTR gone;
  EXPECT_EQ(m->get_Item(CComBSTR(u"trunk/a.c"), &gone), E_INVALIDARG);
  EXPECT_EQ(m->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(m->get_Count(nullptr), E_POINTER);
}

TEST_F(StringMap, EnumeratorWalksASnapshot) {
  CComPtr<IStringMap> m = Create<IStringMap>(CLSID_StringMap);
  m->Add(CComBSTR(u"1"), CComBSTR(u"one"));
  m->Add(CComBSTR(u"2"), CComBSTR(u"two"));
  CComPtr<IUnknown> e;
  ASSERT_EQ(m->get__NewEnum(&e), S_OK);
  EXPECT_EQ(m->get__NewEnum(nullptr), E_POINTER);
  m->Add(CComBSTR(u"3"), CComBSTR(u"three"));
  m->Add(CComBSTR(u"1"), CComBSTR(u"uno"));
  m->Remove(CComBSTR(u"2"));

  CComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(Query<IEnumVARIANT>(e)->Clone(&clone), S_OK);
  // The snapshot outlives the map and its first enumerator.
  m.Release();
  e.Release();
  EXPECT_EQ(Texts(Drain(clone)), (std::vector<std::string>{"one", "two"}));
}

TEST_F(StringMap, ThroughDispatchByName) {
  CComPtr<IDispatch> d = Create<IDispatch>(CLSID_StringMap);
  EXPECT_EQ(Call(d, u"Add", DISPATCH_METHOD, {CComVariant(u"key"), CComVariant(u"value")}), S_OK);
  CComVariant item, count;
  EXPECT_EQ(Call(d, u"Item", DISPATCH_PROPERTYGET, {CComVariant(u"key")}, &item), S_OK);
  EXPECT_EQ(Text(item.bstrVal), "value");
  EXPECT_EQ(Call(d, u"Item", DISPATCH_PROPERTYGET, {CComVariant(u"nope")}, &item), E_INVALIDARG);
  EXPECT_EQ(Call(d, u"Remove", DISPATCH_METHOD, {CComVariant(u"key")}), S_OK);
  EXPECT_EQ(Get(d, u"Count", &count), S_OK);
  EXPECT_EQ(count.lVal, 0);
}

}  // namespace
}  // namespace values_test
