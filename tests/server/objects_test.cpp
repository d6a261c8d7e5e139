// The common shape of every object: QueryInterface tables, error-information support, dispatch
// from the registered type library, the free-threaded marshaler, aggregation and the singleton.
#include <gtest/gtest.h>

#include <atl.h>

#include <thread>

#include "rilo_fixture.h"

namespace rilo_test {
namespace {

using Objects = RegisteredRilo;

CComPtr<IUnknown> Create(const CLSID& clsid) {
  CComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
  return object;
}

HRESULT Query(IUnknown* object, REFIID iid) {
  CComPtr<IUnknown> p;
  return object->QueryInterface(iid, reinterpret_cast<void**>(&p));
}

struct Expected {
  HRESULT dispatch, errorInfo, container;
};

Expected ExpectedFor(Shape shape) {
  switch (shape) {
    case Shape::kRecord:
    case Shape::kAdmin:
      return {S_OK, S_OK, E_NOINTERFACE};
    case Shape::kCollection:
      return {S_OK, E_NOINTERFACE, E_NOINTERFACE};
    case Shape::kClient:
      return {S_OK, S_OK, S_OK};
    case Shape::kManager:
      return {E_NOINTERFACE, E_NOINTERFACE, E_NOINTERFACE};
    case Shape::kProvider:
      return {S_OK, E_NOINTERFACE, S_OK};
  }
  return {};
}

TEST_F(Objects, QueryInterfaceTables) {
  for (const ClassRow& row : Classes()) {
    SCOPED_TRACE(row.coclass);
    CComPtr<IUnknown> object = Create(*row.clsid);
    ASSERT_TRUE(object);

    // IUnknown is the first entry of the table.
    CComPtr<IUnknown> first;
    ASSERT_EQ(object->QueryInterface(*row.ownInterfaces.front(), reinterpret_cast<void**>(&first)), S_OK);
    EXPECT_EQ(first.p, object.p);

    for (const IID* iid : row.ownInterfaces) EXPECT_EQ(Query(object, *iid), S_OK) << GuidText(*iid);
    Expected expected = ExpectedFor(row.shape);
    EXPECT_EQ(Query(object, IID_IDispatch), expected.dispatch);
    EXPECT_EQ(Query(object, IID_ISupportErrorInfo), expected.errorInfo);
    EXPECT_EQ(Query(object, IID_IConnectionPointContainer), expected.container);
    EXPECT_EQ(Query(object, IID_IMarshal), S_OK);

    void* other = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
  }
}

TEST_F(Objects, ErrorInfoIsSupportedForTheOwnDualInterfacesOnly) {
  for (const ClassRow& row : Classes()) {
    if (ExpectedFor(row.shape).errorInfo != S_OK) continue;
    SCOPED_TRACE(row.coclass);
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(Create(*row.clsid)->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    for (const IID* iid : row.ownInterfaces) {
      HRESULT expected = *iid == IID__ISVNClient ? S_FALSE : S_OK;
      EXPECT_EQ(support->InterfaceSupportsErrorInfo(*iid), expected) << GuidText(*iid);
    }
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
  }
}

// IDispatch answers from the registered library (1.0 asked for, the highest 1.x found).
TEST_F(Objects, DispatchDescribesTheDefaultInterface) {
  for (const ClassRow& row : Classes()) {
    SCOPED_TRACE(row.coclass);
    CComPtr<IUnknown> object = Create(*row.clsid);
    CComPtr<IDispatch> dispatch;
    const IID* dual = row.shape == Shape::kClient ? &IID_ISVNClient6
                      : row.coclass == std::string("SVNWcStatus") ? &IID_ISVNWcStatus2
                                                                  : row.ownInterfaces.front();
    ASSERT_EQ(object->QueryInterface(*dual, reinterpret_cast<void**>(&dispatch)), S_OK);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, *dual);
    info->ReleaseTypeAttr(attr);
  }
}

// Created in a single-threaded apartment, every object is handed to other apartments directly.
TEST_F(Objects, PointersFromAnApartmentThreadAreUsedDirectly) {
  CComPtr<IGlobalInterfaceTable> git;
  ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                             reinterpret_cast<void**>(&git)),
            S_OK);
  struct Made {
    IUnknown* raw = nullptr;
    DWORD cookie = 0;
  };
  std::vector<Made> made(Classes().size());
  std::thread sta([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    for (size_t i = 0; i < Classes().size(); ++i) {
      CComPtr<IUnknown> object = Create(*Classes()[i].clsid);
      made[i].raw = object.p;
      EXPECT_EQ(git->RegisterInterfaceInGlobal(object, IID_IUnknown, &made[i].cookie), S_OK);
    }
    CoUninitialize();
  });
  sta.join();
  for (size_t i = 0; i < Classes().size(); ++i) {
    CComPtr<IUnknown> here;
    EXPECT_EQ(git->GetInterfaceFromGlobal(made[i].cookie, IID_IUnknown, reinterpret_cast<void**>(&here)), S_OK);
    EXPECT_EQ(here.p, made[i].raw) << Classes()[i].coclass;
    here.Release();
    EXPECT_EQ(git->RevokeInterfaceFromGlobal(made[i].cookie), S_OK);
  }
}

TEST_F(Objects, AggregationDelegatesToTheOuterObject) {
  Outer outer;
  ASSERT_EQ(CoCreateInstance(CLSID_StringVector, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  {
    CComPtr<IStringVector> vector;
    ASSERT_EQ(outer.inner->QueryInterface(IID_IStringVector, reinterpret_cast<void**>(&vector)), S_OK);
    EXPECT_EQ(outer.refs, 2);  // the interface's references are the outer object's
    CComPtr<IUnknown> identity;
    ASSERT_EQ(vector->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.p, static_cast<IUnknown*>(&outer));
    // The marshaler was made with the outer object as its controlling unknown.
    CComPtr<IUnknown> marshal, marshalIdentity;
    ASSERT_EQ(outer.QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
    ASSERT_EQ(marshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&marshalIdentity)), S_OK);
    EXPECT_EQ(marshalIdentity.p, static_cast<IUnknown*>(&outer));
  }
  EXPECT_EQ(outer.refs, 1);
  outer.inner.Release();

  CComPtr<IUnknown> inner;
  EXPECT_EQ(CoCreateInstance(CLSID_StringVector, &outer, CLSCTX_INPROC_SERVER, IID_IStringVector,
                             reinterpret_cast<void**>(&inner)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_SVNAuthManager, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&inner)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(inner.p, nullptr);
}

TEST_F(Objects, TheAuthenticationManagerIsOnePerProcess) {
  CComPtr<IUnknown> first = Create(CLSID_SVNAuthManager);
  CComPtr<IUnknown> second = Create(CLSID_SVNAuthManager);
  EXPECT_EQ(first.p, second.p);
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(CoCreateInstance(CLSID_SVNAuthManager, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&dispatch)),
            E_NOINTERFACE);
}

}  // namespace
}  // namespace rilo_test
