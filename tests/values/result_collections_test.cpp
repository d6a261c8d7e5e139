// The five ordered record vectors and the keyed SVNWcStatusCollection.
#include <gtest/gtest.h>

#include <functional>

#include "values_fixture.h"

namespace values_test {
namespace {

using ResultVectors = Values;
using StatusCollection = Values;

// The five vectors driven through IDispatch as a script does, with their element classes.
struct VectorRow {
  const char* name;
  const CLSID* vector;
  const CLSID* element;
  bool hasClear;
};

const VectorRow kVectors[] = {
    {"SVNWcNotifyVector", &CLSID_SVNWcNotifyVector, &CLSID_SVNWcNotify, true},
    {"SVNWcLogVector", &CLSID_SVNWcLogVector, &CLSID_SVNWcLog, false},
    {"SVNWcInfoVector", &CLSID_SVNWcInfoVector, &CLSID_SVNWcInfo, true},
    {"SVNWcPropListVector", &CLSID_SVNWcPropListVector, &CLSID_SVNWcPropList, true},
    {"SVNWcAnnVector", &CLSID_SVNWcAnnVector, &CLSID_SVNWcAnn, false},
};

LONG CountOf(IDispatch* d) {
  CComVariant count;
  EXPECT_EQ(Get(d, u"Count", &count), S_OK);
  return count.lVal;
}

// Returns the HRESULT unchecked because several callers expect a failure. The cast picks the int
// constructor of CComVariant, which gives a VT_I4.
HRESULT ItemOf(IDispatch* d, LONG index, CComVariant* out) {
  return Call(d, u"Item", DISPATCH_PROPERTYGET, {CComVariant(static_cast<int>(index))}, out);
}

// Runs the same steps on each vector. On an empty one Item(1) is past the end and gives E_FAIL,
// while Item(0) lies below the base of 1 and gives E_INVALIDARG.
TEST_F(ResultVectors, IndexBasesNullElementsAndClear) {
  for (const VectorRow& row : kVectors) {
    SCOPED_TRACE(row.name);
    CComPtr<IDispatch> v = Create<IDispatch>(*row.vector);
    EXPECT_EQ(CountOf(v), 0);
    CComVariant item;
    EXPECT_EQ(ItemOf(v, 1, &item), E_FAIL);
    EXPECT_EQ(ItemOf(v, 0, &item), E_INVALIDARG);
    EXPECT_EQ(Call(v, u"Remove", DISPATCH_METHOD, {CComVariant(0)}), E_FAIL);

    CComPtr<IDispatch> records[3] = {Create<IDispatch>(*row.element), Create<IDispatch>(*row.element),
                                     Create<IDispatch>(*row.element)};
    for (auto& r : records) ASSERT_EQ(Call(v, u"Add", DISPATCH_METHOD, {CComVariant(r.p)}), S_OK);
    // Remove counts from 0, Item from 1.
    ASSERT_EQ(Call(v, u"Remove", DISPATCH_METHOD, {CComVariant(0)}), S_OK);
    EXPECT_EQ(CountOf(v), 2);
    // With records[0] gone, records[1] is Item(1) and records[2] is Item(2), so i serves as both
    // indexes.
    for (LONG i = 1; i <= 2; ++i) {
      CComVariant got;
      ASSERT_EQ(ItemOf(v, i, &got), S_OK);
      ASSERT_EQ(got.vt, VT_DISPATCH);
      EXPECT_TRUE(CComPtr<IUnknown>(got.pdispVal).IsEqualObject(records[i]));
    }
    EXPECT_EQ(ItemOf(v, 3, &item), E_FAIL);

    // A NULL element: counted, returned as NULL, enumerated as VT_DISPATCH with NULL.
    ASSERT_EQ(Call(v, u"Add", DISPATCH_METHOD, {CComVariant(static_cast<IDispatch*>(nullptr))}), S_OK);
    EXPECT_EQ(CountOf(v), 3);
    CComVariant null;
    ASSERT_EQ(ItemOf(v, 3, &null), S_OK);
    EXPECT_EQ(null.vt, VT_DISPATCH);
    EXPECT_EQ(null.pdispVal, nullptr);
    CComVariant enumVar;
    ASSERT_EQ(Get(v, u"_NewEnum", &enumVar), S_OK);
    std::vector<CComVariant> all = Drain(enumVar.punkVal);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].vt, VT_DISPATCH);
    EXPECT_EQ(all[2].pdispVal, nullptr);

    // Clear exists on three of the five; on the others DISPID 4 is an unknown member.
    EXPECT_EQ(DispIdOf(v, u"Clear"), row.hasClear ? 4 : DISPID_UNKNOWN);
    // Clear is invoked by number because the name can't be looked up on the vectors without it.
    DISPPARAMS none = {};
    HRESULT clear = v->Invoke(4, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    if (row.hasClear) {
      EXPECT_EQ(clear, S_OK);
      EXPECT_EQ(CountOf(v), 0);
    } else {
      EXPECT_EQ(clear, DISP_E_MEMBERNOTFOUND);
    }
  }
}

// The vector holds one reference per element, not per object: two entries of the same record raise
// its count by 2, and Remove gives one back.
TEST_F(ResultVectors, ElementsCountReferences) {
  CComPtr<ISVNWcNotifyVector> v = Create<ISVNWcNotifyVector>(CLSID_SVNWcNotifyVector);
  CComPtr<ISVNWcNotify> notify = Create<ISVNWcNotify>(CLSID_SVNWcNotify);
  const ULONG alone = RefCount(notify);
  ASSERT_EQ(v->Add(notify), S_OK);
  ASSERT_EQ(v->Add(notify), S_OK);  // twice: two elements, one object
  EXPECT_EQ(RefCount(notify), alone + 2);
  {
    CComPtr<ISVNWcNotify> got;
    ASSERT_EQ(v->get_Item(2, &got), S_OK);
    EXPECT_EQ(got.p, notify.p);
    EXPECT_EQ(RefCount(notify), alone + 3);
  }
  EXPECT_EQ(v->get_Item(1, nullptr), E_POINTER);
  // The vectors answer E_POINTER here, whereas get_CountChangedPaths of a log answers
  // E_INVALIDARG.
  EXPECT_EQ(v->get_Count(nullptr), E_POINTER);
  // Counted from 0, so this removes the second of the two elements.
  ASSERT_EQ(v->Remove(1), S_OK);
  EXPECT_EQ(RefCount(notify), alone + 1);

  // The enumerator walks the live vector and keeps it alive.
  CComPtr<IUnknown> e;
  // Taken while the vector has one element. The NULL added afterwards is enumerated too, which
  // gives the 2 elements expected below.
  ASSERT_EQ(v->get__NewEnum(&e), S_OK);
  ASSERT_EQ(v->Add(nullptr), S_OK);
  // Takes its reference before the vector goes away, to test the record afterwards.
  CComPtr<ISVNWcNotify> taken;
  ASSERT_EQ(v->get_Item(1, &taken), S_OK);
  v.Release();
  // The enumerator is now the only thing that keeps the vector alive.
  EXPECT_EQ(Drain(e).size(), 2u);
  e.Release();
  // The vector is gone; the record obtained from it remains usable.
  EXPECT_EQ(RefCount(notify), alone + 1);
  EXPECT_EQ(taken->put_Revision(3), S_OK);
}

// "wc/b" is added before "wc/a", so the enumeration at the end can show that the order comes from
// the path and not from the time of adding.
TEST_F(StatusCollection, KeyedByPathInCollationOrder) {
  CComPtr<ISVNWcStatusCollection> c = Create<ISVNWcStatusCollection>(CLSID_SVNWcStatusCollection);
  CComPtr<ISVNWcStatus> first = Create<ISVNWcStatus>(CLSID_SVNWcStatus);
  CComPtr<ISVNWcStatus> second = Create<ISVNWcStatus>(CLSID_SVNWcStatus);
  CComPtr<ISVNWcStatus> other = Create<ISVNWcStatus>(CLSID_SVNWcStatus);
  const ULONG alone = RefCount(first);

  ASSERT_EQ(c->Add(CComBSTR(u"wc/b"), other), S_OK);
  ASSERT_EQ(c->Add(CComBSTR(u"wc/a"), first), S_OK);
  ASSERT_EQ(c->Add(CComBSTR(u"wc/a"), first), S_OK);  // the same pointer again: unchanged
  EXPECT_EQ(RefCount(first), alone + 1);
  ASSERT_EQ(c->Add(CComBSTR(u"wc/a"), second), S_OK);  // replaces, and releases the first
  EXPECT_EQ(RefCount(first), alone);
  LONG count = 0;
  // Four calls of Add on two paths leave 2 entries.
  EXPECT_EQ(c->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);

  struct Row {
    const char16_t* path;
    bool nullResult;
    HRESULT hr;
    ISVNWcStatus* expected;
  };
  // An unknown path is reported ahead of a NULL result pointer: "absent" gives E_INVALIDARG, while
  // the stored "wc/b" gives E_POINTER. "wc/A" doesn't find "wc/a", so the lookup distinguishes
  // case.
  const Row rows[] = {
      {u"wc/a", false, S_OK, second},
      {u"wc/A", false, E_INVALIDARG, nullptr},
      {u"absent", true, E_INVALIDARG, nullptr},
      {u"wc/b", true, E_POINTER, nullptr},
  };
  for (const Row& row : rows) {
    CComPtr<ISVNWcStatus> got;
    EXPECT_EQ(c->get_Item(CComBSTR(row.path), row.nullResult ? nullptr : &got), row.hr);
    if (row.hr == S_OK) {
      EXPECT_EQ(got.p, row.expected);
    }
  }

  // A NULL status under a path, and the enumeration in path order.
  ASSERT_EQ(c->Add(CComBSTR(u"wc/c"), nullptr), S_OK);
  CComPtr<IUnknown> e;
  ASSERT_EQ(c->get__NewEnum(&e), S_OK);
  // The expected order is "wc/a", "wc/b", "wc/c"; the NULL status takes its place instead of being
  // skipped.
  std::vector<CComVariant> all = Drain(e);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(CComPtr<IUnknown>(all[0].pdispVal).IsEqualObject(second));
  EXPECT_TRUE(CComPtr<IUnknown>(all[1].pdispVal).IsEqualObject(other));
  EXPECT_EQ(all[2].vt, VT_DISPATCH);
  EXPECT_EQ(all[2].pdispVal, nullptr);
}

// Unlike the vectors, whose enumerator follows later changes, this collection copies its elements
// when the enumerator is made.
TEST_F(StatusCollection, RemoveAndSnapshotEnumeration) {
  CComPtr<ISVNWcStatusCollection> c = Create<ISVNWcStatusCollection>(CLSID_SVNWcStatusCollection);
  CComPtr<ISVNWcStatus> status = Create<ISVNWcStatus>(CLSID_SVNWcStatus);
  const ULONG alone = RefCount(status);
  ASSERT_EQ(c->Add(CComBSTR(u"x"), status), S_OK);

  CComPtr<IUnknown> e;
  ASSERT_EQ(c->get__NewEnum(&e), S_OK);
  EXPECT_EQ(RefCount(status), alone + 2);  // the collection and its snapshot
  // Removing an absent path succeeds, so a caller doesn't have to look first.
  EXPECT_EQ(c->Remove(CComBSTR(u"absent")), S_OK);
  EXPECT_EQ(c->Remove(CComBSTR(u"x")), S_OK);
  LONG count = -1;
  EXPECT_EQ(c->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  // Uses the same status again, so the size of 1 below is what shows that the new entry isn't
  // enumerated.
  ASSERT_EQ(c->Add(CComBSTR(u"later"), status), S_OK);

  // Made before the Remove: still yields the removed status and not the later one.
  std::vector<CComVariant> all = Drain(e);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(CComPtr<IUnknown>(all[0].pdispVal).IsEqualObject(status));
  // The drained variants, the enumerator and the collection each hold references, and all must be
  // released before the count can return to alone.
  all.clear();
  e.Release();
  c.Release();
  EXPECT_EQ(RefCount(status), alone);
}

TEST_F(StatusCollection, ThroughDispatchByName) {
  CComPtr<IDispatch> c = Create<IDispatch>(CLSID_SVNWcStatusCollection);
  CComPtr<IDispatch> status = Create<IDispatch>(CLSID_SVNWcStatus);
  EXPECT_EQ(Call(c, u"Add", DISPATCH_METHOD, {CComVariant(u"p"), CComVariant(status.p)}), S_OK);
  CComVariant item;
  EXPECT_EQ(Call(c, u"Item", DISPATCH_PROPERTYGET, {CComVariant(u"p")}, &item), S_OK);
  EXPECT_EQ(item.vt, VT_DISPATCH);
  EXPECT_EQ(Call(c, u"Item", DISPATCH_PROPERTYGET, {CComVariant(u"q")}, &item), E_INVALIDARG);
  EXPECT_EQ(Call(c, u"Remove", DISPATCH_METHOD, {CComVariant(u"p")}), S_OK);
  // The count is needed to show that Remove found "p", since removing an unknown path would return
  // S_OK as well.
  EXPECT_EQ(CountOf(c), 0);
}

}  // namespace
}  // namespace values_test
