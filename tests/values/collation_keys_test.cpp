// Keys that the user locale's collation calls equal but that are different texts: the composed and
// decomposed spellings of a name, names that differ by a character the collation ignores. On the
// file system they are different files; each keyed collection keeps them apart, in the
// collation's order and, where it calls them equal, in the order of their code units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values_fixture.h"

namespace values_test {
namespace {

using CollationKeys = Values;

struct Pair {
  const char* what;
  std::u16string first, second;  // first < second in code units
};

const std::vector<Pair>& Pairs() {
  static const std::vector<Pair> pairs = {
      {"composed and decomposed", u"caf\u00e9.txt", u"cafe\u0301.txt"},
      {"U+0001", u"a\u0001.txt", u"a.txt"},
      {"zero-width space", u"a\u200bb.txt", u"ab.txt"},
      {"soft hyphen", u"a\u00adb.txt", u"ab.txt"},
  };
  return pairs;
}

// The first of two texts that the collation calls equal, by code units.
std::u16string Lower(const Pair& pair) { return std::min(pair.first, pair.second); }

TEST_F(CollationKeys, TheCasesAreEqualForTheCollation) {
  for (const Pair& pair : Pairs()) {
    EXPECT_EQ(VarBstrCmp(Bstr(pair.first), Bstr(pair.second), LOCALE_USER_DEFAULT, 0), VARCMP_EQ) << pair.what;
  }
}

TEST_F(CollationKeys, StringMapKeepsBoth) {
  for (const Pair& pair : Pairs()) {
    SCOPED_TRACE(pair.what);
    CComPtr<IStringMap> m = Create<IStringMap>(CLSID_StringMap);
    CComBSTR value;
    ASSERT_EQ(m->Add(Bstr(pair.first), CComBSTR(u"first")), S_OK);
    EXPECT_EQ(m->get_Item(Bstr(pair.second), &value), E_INVALIDARG);  // a different key finds nothing
    ASSERT_EQ(m->Add(Bstr(pair.second), CComBSTR(u"second")), S_OK);
    LONG count = 0;
    EXPECT_EQ(m->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    value.Empty();
    EXPECT_EQ(m->get_Item(Bstr(pair.first), &value), S_OK);
    EXPECT_EQ(Text(value), "first");
    value.Empty();
    EXPECT_EQ(m->get_Item(Bstr(pair.second), &value), S_OK);
    EXPECT_EQ(Text(value), "second");

    CComPtr<IUnknown> e;
    ASSERT_EQ(m->get__NewEnum(&e), S_OK);
    std::vector<std::string> order;
    for (const CComVariant& v : Drain(e)) order.push_back(Text(v.bstrVal));
    EXPECT_EQ(order, (Lower(pair) == pair.first ? std::vector<std::string>{"first", "second"}
                                                : std::vector<std::string>{"second", "first"}));

    EXPECT_EQ(m->Remove(Bstr(pair.second)), S_OK);
    value.Empty();
    EXPECT_EQ(m->get_Item(Bstr(pair.first), &value), S_OK);
    EXPECT_EQ(Text(value), "first");
  }
}

TEST_F(CollationKeys, StatusCollectionKeepsBoth) {
  for (const Pair& pair : Pairs()) {
    SCOPED_TRACE(pair.what);
    CComPtr<ISVNWcStatusCollection> c = Create<ISVNWcStatusCollection>(CLSID_SVNWcStatusCollection);
    CComPtr<ISVNWcStatus> first = Create<ISVNWcStatus>(CLSID_SVNWcStatus);
    CComPtr<ISVNWcStatus> second = Create<ISVNWcStatus>(CLSID_SVNWcStatus);
    ASSERT_EQ(c->Add(Bstr(pair.first), first), S_OK);
    CComPtr<ISVNWcStatus> found;
    EXPECT_EQ(c->get_Item(Bstr(pair.second), &found), E_INVALIDARG);
    ASSERT_EQ(c->Add(Bstr(pair.second), second), S_OK);
    LONG count = 0;
    EXPECT_EQ(c->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    found.Release();
    EXPECT_EQ(c->get_Item(Bstr(pair.first), &found), S_OK);
    EXPECT_EQ(found, first);
    found.Release();
    EXPECT_EQ(c->get_Item(Bstr(pair.second), &found), S_OK);
    EXPECT_EQ(found, second);
  }
}

// An absent name reads as the empty value, as before; the cursor visits both names.
TEST_F(CollationKeys, PropListKeepsBoth) {
  for (const Pair& pair : Pairs()) {
    SCOPED_TRACE(pair.what);
    CComPtr<ISVNWcPropList> list = Create<ISVNWcPropList>(CLSID_SVNWcPropList);
    ASSERT_EQ(list->AddProp(Bstr(pair.first), CComBSTR(u"first")), S_OK);
    CComBSTR value;
    EXPECT_EQ(list->GetProp(Bstr(pair.second), &value), S_OK);
    EXPECT_EQ(Text(value), "");
    ASSERT_EQ(list->AddProp(Bstr(pair.second), CComBSTR(u"second")), S_OK);
    LONG count = 0;
    EXPECT_EQ(list->get_CountProp(&count), S_OK);
    EXPECT_EQ(count, 2);
    value.Empty();
    EXPECT_EQ(list->GetProp(Bstr(pair.second), &value), S_OK);
    EXPECT_EQ(Text(value), "second");
    CComBSTR name, firstValue;
    ASSERT_EQ(list->GetPropFirst(&name, &firstValue), S_OK);
    EXPECT_EQ(std::u16string(name.m_str, name.Length()), Lower(pair));
  }
}

}  // namespace
}  // namespace values_test
