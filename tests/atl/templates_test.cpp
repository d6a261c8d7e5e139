// Object construction, enumerators, collections and connection points inside one executable.
#include <gtest/gtest.h>
#include <atl.h>

#include <string>
#include <vector>

#include "counting_unknown.h"

using atl_test::CountingUnknown;

namespace {

// Exercises the object templates without a DLL around them: creation and destruction, enumerators,
// a collection, connection points, error reporting, interface maps and aggregation. The small
// classes in the unnamed namespaces supply the interfaces and copy policies that the templates
// need. CComObject's CreateInstance hands back an object with no reference yet, so a test queries
// or adds one before relying on its lifetime. Several tests end by checking that the lock count of
// the shared module is back at 0, so an object leaked by one test would also upset later ones.
class CTestExeModule : public CAtlDllModuleT<CTestExeModule> {};
// The one module object of this executable. Live objects hold a lock on it, which makes its lock
// count a measure of leaks.
CTestExeModule _AtlModule;

std::vector<std::string> g_events;  // what the objects below did, in order

class CTwoPhase : public CComObjectRootEx<CComMultiThreadModel>, public ITestOther {
 public:
  BEGIN_COM_MAP(CTwoPhase)
  COM_INTERFACE_ENTRY(ITestOther)
  END_COM_MAP()
  DECLARE_PROTECT_FINAL_CONSTRUCT()

  CTwoPhase() { g_events.push_back("constructor"); }
  ~CTwoPhase() { g_events.push_back("destructor"); }
  // Runs after the constructor, and its result decides whether CreateInstance succeeds.
  HRESULT FinalConstruct() {
    g_events.push_back("FinalConstruct");
    // A reference taken and given back during construction must not destroy the object.
    AddRef();
    // The protect macro in the class holds a reference during this call. Without it the count
    // would go from 1 to 0 here and destroy the object while it is being built.
    Release();
    return s_result;
  }
  void FinalRelease() { g_events.push_back("FinalRelease"); }
  STDMETHOD(Ping)() override { return S_OK; }

  // Static because CreateInstance takes no argument that could carry the wanted result to the new
  // object.
  static HRESULT s_result;
};
HRESULT CTwoPhase::s_result = S_OK;

}  // namespace

TEST(CComObject, TwoPhaseConstructionAndModuleLock) {
  struct Row {
    HRESULT finalConstruct;
    HRESULT created;
    std::vector<std::string> events;  // up to the end of CreateInstance
  };
  const Row rows[] = {
      {S_OK, S_OK, {"constructor", "FinalConstruct"}},
      {E_OUTOFMEMORY, E_OUTOFMEMORY, {"constructor", "FinalConstruct", "FinalRelease", "destructor"}},
  };
  for (const Row& row : rows) {
    g_events.clear();
    CTwoPhase::s_result = row.finalConstruct;
    // The junk value shows that CreateInstance sets the pointer itself, to NULL when construction
    // fails.
    CComObject<CTwoPhase>* p = reinterpret_cast<CComObject<CTwoPhase>*>(0x1);
    EXPECT_EQ(row.created, CComObject<CTwoPhase>::CreateInstance(&p));
    EXPECT_EQ(row.events, g_events);
    if (row.created == S_OK) {
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(1, _AtlModule.GetLockCount());
      p->AddRef();
      // The object starts at 0 references, so the AddRef above makes 1 and this Release destroys
      // it. p is not used after that.
      EXPECT_EQ(0u, p->Release());
      EXPECT_EQ("destructor", g_events.back());
    } else {
      EXPECT_EQ(nullptr, p);
    }
    // The failed row must come back to 0 too, so an object whose FinalConstruct fails keeps no
    // lock.
    EXPECT_EQ(0, _AtlModule.GetLockCount());
  }
  CTwoPhase::s_result = S_OK;
}

namespace {

// The VARIANT copy of a stored CComBSTR; fails for the text "fail".
struct VariantFromBstr {
  // On failure the destination is left untouched. On success it owns a newly allocated string,
  // which destroy frees through VariantClear.
  static HRESULT copy(VARIANT* dest, const CComBSTR* src) {
    if (*src == u"fail") return E_OUTOFMEMORY;
    dest->vt = VT_BSTR;
    dest->bstrVal = src->Copy();
    return S_OK;
  }
  static void init(VARIANT* p) { VariantInit(p); }
  static void destroy(VARIANT* p) { VariantClear(p); }
};

typedef std::vector<CComBSTR> Strings;
// An enumerator that walks a vector of CComBSTR in place and turns elements into VARIANTs as they
// are fetched.
typedef CComEnumOnSTL<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, VariantFromBstr, Strings> StringEnum;

// The enumerator reads `strings` itself and not a copy, so the vector must outlive it. The owner
// is the object the enumerator keeps referenced for that purpose. The query near the end takes the
// first reference, which the returned pointer then owns.
CComPtr<IEnumVARIANT> MakeEnum(IUnknown* owner, Strings& strings) {
  CComObject<StringEnum>* p = nullptr;
  EXPECT_EQ(S_OK, CComObject<StringEnum>::CreateInstance(&p));
  p->Init(owner, strings);
  CComPtr<IEnumVARIANT> e;
  EXPECT_EQ(S_OK, p->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)));
  return e;
}

std::vector<std::u16string> Drain(IEnumVARIANT* e) {
  std::vector<std::u16string> out;
  VARIANT v;
  // The fetched count may be NULL because one element is asked for. The loop ends on S_FALSE at
  // the end, and equally on an error code.
  while (e->Next(1, &v, nullptr) == S_OK) {
    out.push_back(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)));
    VariantClear(&v);
  }
  return out;
}

}  // namespace

TEST(CComEnumOnSTL, NextSkipResetCloneOverALiveVector) {
  CountingUnknown owner;
  Strings strings = {CComBSTR(u"a"), CComBSTR(u"b"), CComBSTR(u"c")};
  {
    CComPtr<IEnumVARIANT> e = MakeEnum(&owner, strings);
    EXPECT_EQ(1u, owner.refs);

    VARIANT v[4];
    ULONG fetched = 99;
    // Asking for more than one element requires the fetched count, as the caller could not
    // otherwise tell how many came.
    EXPECT_EQ(E_POINTER, e->Next(2, v, nullptr));
    EXPECT_EQ(E_POINTER, e->Next(1, nullptr, &fetched));
    EXPECT_EQ(S_OK, e->Next(2, v, &fetched));
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(u"b", std::u16string(v[1].bstrVal));
    VariantClear(&v[0]);
    VariantClear(&v[1]);

    CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(S_OK, e->Clone(&clone));
    // The clone takes its own reference on the owner, so it can outlive the enumerator it came
    // from.
    EXPECT_EQ(2u, owner.refs);
    strings.push_back(CComBSTR(u"d"));  // seen by enumerators that have not passed the end
    // The clone starts at e's position, index 2, and so reads c and the d added since.
    EXPECT_EQ((std::vector<std::u16string>{u"c", u"d"}), Drain(clone));
    // Draining the clone did not move e, which also still has c and d: 2 of the 4 requested, hence
    // S_FALSE with two filled elements to clear.
    EXPECT_EQ(S_FALSE, e->Next(4, v, &fetched));
    EXPECT_EQ(2u, fetched);
    VariantClear(&v[0]);
    VariantClear(&v[1]);
    EXPECT_EQ(S_FALSE, e->Next(1, v, &fetched));
    EXPECT_EQ(0u, fetched);

    EXPECT_EQ(S_OK, e->Reset());
    EXPECT_EQ(S_OK, e->Skip(3));
    // Of four elements one is left after skipping three, so skipping two falls short.
    EXPECT_EQ(S_FALSE, e->Skip(2));
    EXPECT_EQ(S_OK, e->Reset());
    EXPECT_EQ(4u, Drain(e).size());

    // A failed copy clears what this call filled and returns its code.
    strings[1] = CComBSTR(u"fail");
    e->Reset();
    fetched = 99;
    // "a" is copied into v[0] before index 1 fails. That first element must be cleared again and
    // the count set to 0, or the caller would not know what to free.
    EXPECT_EQ(E_OUTOFMEMORY, e->Next(3, v, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(VT_EMPTY, v[0].vt);
  }
  EXPECT_EQ(0u, owner.refs);
  EXPECT_EQ(0, _AtlModule.GetLockCount());
}

TEST(CComEnum, CopiedArrayOutlivesItsSource) {
  typedef CComEnum<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, _Copy<VARIANT>> VariantEnum;
  CComObject<VariantEnum>* p = nullptr;
  ASSERT_EQ(S_OK, CComObject<VariantEnum>::CreateInstance(&p));
  CComPtr<IEnumVARIANT> e;
  // This first reference keeps the enumerator alive while it is filled through the raw pointer p
  // below.
  p->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e));
  {
    CComVariant items[3] = {CComVariant(1), CComVariant(u"two"), CComVariant(3)};
    // The range is half open, with items + 3 one past the end. The source array is destroyed when
    // this block closes, so AtlFlagCopy is what keeps the elements usable afterwards.
    ASSERT_EQ(S_OK, p->Init(items, items + 3, nullptr, AtlFlagCopy));
  }
  CComPtr<IEnumVARIANT> clone;
  EXPECT_EQ(S_OK, e->Skip(1));
  ASSERT_EQ(S_OK, e->Clone(&clone));
  e.Release();  // the clone keeps the copied array alive
  CComVariant v;
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, clone->Next(1, &v, &fetched));
  // The clone took over position 1 from the Skip above, so it begins with the second element.
  EXPECT_EQ(u"two", std::u16string(v.bstrVal));
  // One element is left behind "two", fewer than the five to skip.
  EXPECT_EQ(S_FALSE, clone->Skip(5));
}

namespace {

struct ITestCollection : public IUnknown {
  STDMETHOD(get_Count)(LONG* pVal) PURE;
  STDMETHOD(get_Item)(LONG index, BSTR* pVal) PURE;
  STDMETHOD(get__NewEnum)(IUnknown** ppUnk) PURE;
};

// The copy policy for get_Item: the caller receives a string of its own, which it must free.
struct BstrFromBstr {
  static HRESULT copy(BSTR* dest, const CComBSTR* src) { return src->CopyTo(dest); }
  static void init(BSTR* p) { *p = nullptr; }
  static void destroy(BSTR* p) { SysFreeString(*p); }
};

// A collection over a vector of strings. get_Item uses BstrFromBstr to hand out BSTRs, and the
// enumerator from get__NewEnum uses VariantFromBstr to hand out VARIANTs. In the interface map it
// answers to IID_ITestCounter.
class CTestCollection
    : public CComObjectRootEx<CComMultiThreadModel>,
      public ICollectionOnSTLImpl<ITestCollection, Strings, BSTR, BstrFromBstr, StringEnum> {
 public:
  BEGIN_COM_MAP(CTestCollection)
  COM_INTERFACE_ENTRY_IID(IID_ITestCounter, ITestCollection)
  END_COM_MAP()
};

}  // namespace

TEST(ICollectionOnSTLImpl, CountItemAndNewEnum) {
  CComObject<CTestCollection>* c = nullptr;
  ASSERT_EQ(S_OK, CComObject<CTestCollection>::CreateInstance(&c));
  // The new object has no reference yet; this one keeps it alive for the calls through c.
  CComPtr<IUnknown> hold(c->GetUnknown());
  c->m_coll = {CComBSTR(u"x"), CComBSTR(u"y")};
  LONG count = 0;
  EXPECT_EQ(S_OK, c->get_Count(&count));
  EXPECT_EQ(2, count);
  EXPECT_EQ(E_POINTER, c->get_Count(nullptr));
  struct Row {
    LONG index;
    HRESULT hr;
    const char16_t* text;
  };
  // Indexes are 1-based: 1 and 2 are valid, 0 is an invalid argument, and 3, past the two
  // elements, fails with a different code.
  const Row rows[] = {{1, S_OK, u"x"}, {2, S_OK, u"y"}, {0, E_INVALIDARG, nullptr}, {3, E_FAIL, nullptr}};
  for (const Row& row : rows) {
    // Stays NULL in the failing rows, and SysFreeString accepts NULL.
    BSTR b = nullptr;
    EXPECT_EQ(row.hr, c->get_Item(row.index, &b)) << row.index;
    if (row.text) {
      EXPECT_EQ(std::u16string(row.text), std::u16string(b));
    }
    SysFreeString(b);
  }
  CComPtr<IUnknown> unk;
  ASSERT_EQ(S_OK, c->get__NewEnum(&unk));
  CComQIPtr<IEnumVARIANT> e(unk);
  ASSERT_NE(nullptr, e.p);
  EXPECT_EQ((std::vector<std::u16string>{u"x", u"y"}), Drain(e));
  void* none = nullptr;
  EXPECT_EQ(E_NOINTERFACE, unk->QueryInterface(IID_IDispatch, &none));
}

namespace {

// One object serves as both the container and its single connection point. The map at the end
// lists the interfaces that FindConnectionPoint can find.
class CTestSource : public CComObjectRootEx<CComMultiThreadModel>,
                    public IConnectionPointContainerImpl<CTestSource>,
                    public IConnectionPointImpl<CTestSource, &IID_ITestOther> {
 public:
  BEGIN_COM_MAP(CTestSource)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CTestSource)
  CONNECTION_POINT_ENTRY(IID_ITestOther)
  END_CONNECTION_POINT_MAP()
};

}  // namespace

TEST(ConnectionPoints, AdviseUnadviseAndCookies) {
  CComObject<CTestSource>* source = nullptr;
  ASSERT_EQ(S_OK, CComObject<CTestSource>::CreateInstance(&source));
  CComPtr<IConnectionPointContainer> cpc;
  ASSERT_EQ(S_OK, source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)));

  CComPtr<IConnectionPoint> cp;
  // ITestCounter is not in the connection point map.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, cpc->FindConnectionPoint(IID_ITestCounter, &cp));
  ASSERT_EQ(S_OK, cpc->FindConnectionPoint(IID_ITestOther, &cp));
  IID iid = IID_NULL;
  EXPECT_EQ(S_OK, cp->GetConnectionInterface(&iid));
  EXPECT_TRUE(iid == IID_ITestOther);
  CComPtr<IConnectionPointContainer> back;
  EXPECT_EQ(S_OK, cp->GetConnectionPointContainer(&back));
  EXPECT_EQ(cpc.p, back.p);
  CComPtr<IUnknown> cpUnk;
  EXPECT_EQ(S_OK, cp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&cpUnk)));
  // The point has an identity of its own: a query for IUnknown on it returns the point and not the
  // source object.
  EXPECT_EQ(static_cast<IUnknown*>(cp.p), cpUnk.p);

  CountingUnknown sinks[6];
  DWORD cookie = 99;
  sinks[5].answersOther = false;
  // Advise queries the sink for the point's interface. The refusal leaves no reference on the sink
  // and sets the cookie, 99 before, to 0.
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, cp->Advise(&sinks[5], &cookie));
  EXPECT_EQ(0u, cookie);
  EXPECT_EQ(0u, sinks[5].refs);
  EXPECT_EQ(E_POINTER, cp->Advise(&sinks[0], nullptr));

  // Four slots first, then the array doubles; the lowest empty slot is reused.
  DWORD cookies[5];
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(S_OK, cp->Advise(&sinks[i], &cookies[i]));
    // A cookie is the slot index plus one, so 0 can mean no connection.
    EXPECT_EQ(static_cast<DWORD>(i + 1), cookies[i]);
    EXPECT_EQ(1u, sinks[i].refs);
  }
  // The fifth sink does not fit into four slots, so the size becomes 8.
  EXPECT_EQ(8, source->m_vec.GetSize());
  // Cookie 2 is slot 1, which holds sinks[1].
  EXPECT_EQ(S_OK, cp->Unadvise(2));
  EXPECT_EQ(0u, sinks[1].refs);
  EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(2));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(0));
  // The array has 8 slots, so 9 lies beyond the last cookie. The two calls before cover an already
  // emptied slot and the invalid cookie 0.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(9));
  ASSERT_EQ(S_OK, cp->Advise(&sinks[1], &cookie));
  // Slot 1 is free again and lies before the unused slots 5 to 7, so the cookie is 2 once more.
  EXPECT_EQ(2u, cookie);

  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, cp->EnumConnections(&connections));
  EXPECT_EQ(2u, sinks[0].refs);  // the enumerator holds its own references
  CONNECTDATA cd[8];
  ULONG fetched = 0;
  // Five of the eight requested come back, hence S_FALSE with valid entries.
  EXPECT_EQ(S_FALSE, connections->Next(8, cd, &fetched));
  ASSERT_EQ(5u, fetched);
  for (ULONG i = 0; i < fetched; ++i) {
    EXPECT_EQ(i + 1, cd[i].dwCookie);
    EXPECT_EQ(static_cast<IUnknown*>(&sinks[i]), cd[i].pUnk);
    // The entries returned by Next carry references of their own, apart from those the enumerator
    // holds.
    cd[i].pUnk->Release();
  }
  connections.Release();
  EXPECT_EQ(1u, sinks[0].refs);

  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(S_OK, cpc->EnumConnectionPoints(&points));
  IConnectionPoint* found = nullptr;
  EXPECT_EQ(S_FALSE, points->Next(2, &found, &fetched));
  EXPECT_EQ(1u, fetched);
  EXPECT_EQ(cp.p, found);
  found->Release();
  points.Release();

  // The sinks still connected are released with the source.
  cp.Release();
  cpUnk.Release();
  back.Release();
  cpc.Release();
  // With the last interface pointers gone the source is destroyed, which takes the five connected
  // sinks from 1 to 0. The sixth was refused and never held a reference.
  for (CountingUnknown& s : sinks) EXPECT_EQ(0u, s.refs);
  EXPECT_EQ(0, _AtlModule.GetLockCount());
}

TEST(AtlReportError, SetsTheThreadErrorInformation) {
  // {6A1E3F10-0C2B-4D7E-9A51-3B2C1D0E9F77} is not registered: no ProgID, so no source.
  const CLSID clsid = {0x6A1E3F10, 0x0C2B, 0x4D7E, {0x9A, 0x51, 0x3B, 0x2C, 0x1D, 0x0E, 0x9F, 0x77}};
  LCID saved = GetThreadLocale();
  // The narrow description below is decoded with this locale's code page, where 0xFC and 0xDF are
  // U+00FC and U+00DF.
  ASSERT_TRUE(SetThreadLocale(0x0407));
  struct Row {
    HRESULT returned;
    HRESULT expected;
    const char16_t* description;
  };
  // The reports are made while this array is initialised, from top to bottom and before the locale
  // is restored. The second leaves out the result code and gets DISP_E_EXCEPTION back.
  const Row rows[] = {
      {AtlReportError(clsid, u"wide", IID_ITestOther, E_FAIL), E_FAIL, u"wide"},
      {AtlReportError(clsid, "gr\xFC\xDF", IID_ITestOther), DISP_E_EXCEPTION, u"gr\u00fc\u00df"},
  };
  SetThreadLocale(saved);
  for (const Row& row : rows) EXPECT_EQ(row.expected, row.returned);
  // Only the last report is left in the slot.
  CComPtr<IErrorInfo> info;
  // GetErrorInfo hands over the object and empties the thread's slot, so later code does not see
  // this error.
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  CComBSTR text, source;
  info->GetDescription(&text);
  info->GetSource(&source);
  EXPECT_TRUE(text == rows[1].description);
  EXPECT_EQ(nullptr, source.m_str);
  GUID guid = GUID_NULL;
  info->GetGUID(&guid);
  EXPECT_TRUE(guid == IID_ITestOther);
}

namespace {

// A base class with its own map, chained into the derived class's map.
template <class T>
class CChainBase : public ITestOther {
 public:
  BEGIN_COM_MAP(CChainBase)
  COM_INTERFACE_ENTRY(ITestOther)
  END_COM_MAP()
  STDMETHOD(Ping)() override { return S_OK; }
};

struct ITestLeft : public IUnknown {
  STDMETHOD(Left)() PURE;
};
struct ITestRight : public IUnknown {
  STDMETHOD(Right)() PURE;
};

// Two direct interfaces and one chained through a base map. The ITestLeft and ITestRight base
// parts lie at different addresses, so the test can tell which entry answered.
class CMapped : public CComObjectRootEx<CComSingleThreadModel>,
                public ITestLeft,
                public ITestRight,
                public CChainBase<CMapped> {
 public:
  BEGIN_COM_MAP(CMapped)
  COM_INTERFACE_ENTRY_IID(IID_ITestCounter, ITestLeft)
  COM_INTERFACE_ENTRY_IID(IID_ISupportErrorInfo, ITestRight)
  COM_INTERFACE_ENTRY_CHAIN(CChainBase<CMapped>)
  END_COM_MAP()
  STDMETHOD(Left)() override { return S_OK; }
  STDMETHOD(Right)() override { return S_OK; }
  // Returns S_FALSE where the base class returns S_OK, so a caller can tell which override ran.
  STDMETHOD(Ping)() override { return S_FALSE; }
};

// ITestOther through two paths: COM_INTERFACE_ENTRY2 names which one answers.
class CTwoPaths : public CComObjectRootEx<CComSingleThreadModel>, public ITestLeft, public CChainBase<CTwoPaths> {
 public:
  BEGIN_COM_MAP(CTwoPaths)
  COM_INTERFACE_ENTRY_IID(IID_ITestCounter, ITestLeft)
  COM_INTERFACE_ENTRY2(IUnknown, ITestLeft)
  COM_INTERFACE_ENTRY(ITestOther)
  END_COM_MAP()
  STDMETHOD(Left)() override { return S_OK; }
  STDMETHOD(Ping)() override { return S_OK; }
};

class CPolyInner : public CComObjectRootEx<CComMultiThreadModel>, public ITestOther {
 public:
  BEGIN_COM_MAP(CPolyInner)
  COM_INTERFACE_ENTRY(ITestOther)
  END_COM_MAP()
  STDMETHOD(Ping)() override { return S_OK; }
};

}  // namespace

TEST(ComMap, EntriesChainsAndIdentity) {
  CComObject<CMapped>* p = nullptr;
  ASSERT_EQ(S_OK, CComObject<CMapped>::CreateInstance(&p));
  CComPtr<IUnknown> identity;
  ASSERT_EQ(S_OK, p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  // A query for IUnknown gives the pointer of the map's first entry, here ITestLeft.
  EXPECT_EQ(static_cast<void*>(static_cast<ITestLeft*>(p)), static_cast<void*>(identity.p));
  struct Row {
    const IID* iid;
    void* expected;  // NULL: E_NOINTERFACE
  };
  const Row rows[] = {
      {&IID_ITestCounter, static_cast<ITestLeft*>(p)},
      {&IID_ISupportErrorInfo, static_cast<ITestRight*>(p)},
      {&IID_ITestOther, static_cast<ITestOther*>(p)},  // through the chained base map
      {&IID_IDispatch, nullptr},
  };
  for (const Row& row : rows) {
    // The junk value shows that a failed query sets the result to NULL.
    void* got = reinterpret_cast<void*>(0xdeadbeef);
    HRESULT hr = p->QueryInterface(*row.iid, &got);
    EXPECT_EQ(row.expected ? S_OK : E_NOINTERFACE, hr);
    EXPECT_EQ(row.expected, got);
    // Balances the reference from the query; `identity` keeps the object alive through the loop.
    if (got) static_cast<IUnknown*>(got)->Release();
  }
  EXPECT_EQ(S_FALSE, static_cast<ITestOther*>(p)->Ping());  // the most-derived override

  CComObject<CTwoPaths>* q = nullptr;
  ASSERT_EQ(S_OK, CComObject<CTwoPaths>::CreateInstance(&q));
  CComPtr<IUnknown> qi;
  ASSERT_EQ(S_OK, q->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&qi)));
  // IUnknown is reachable through ITestLeft and through ITestOther; the answer must be the
  // ITestLeft path that the map names.
  EXPECT_EQ(static_cast<void*>(static_cast<ITestLeft*>(q)), static_cast<void*>(qi.p));
}

TEST(CComPolyObject, AloneAndAggregated) {
  typedef CComCreator<CComPolyObject<CPolyInner>> Creator;
  // Alone: the poly object is its own identity and counts its own references.
  CComPtr<ITestOther> alone;
  ASSERT_EQ(S_OK, Creator::CreateInstance(nullptr, IID_ITestOther, reinterpret_cast<void**>(&alone)));
  CComPtr<IUnknown> id1, id2;
  alone->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id1));
  alone->QueryInterface(IID_ITestOther, reinterpret_cast<void**>(&id2));
  EXPECT_NE(nullptr, id2.p);
  // Three interface pointers are held, but they belong to one object, which takes one module lock.
  EXPECT_EQ(1, _AtlModule.GetLockCount());  // one live object
  id1.Release();
  id2.Release();
  alone.Release();
  EXPECT_EQ(0, _AtlModule.GetLockCount());

  // Aggregated: the interface's references go to the outer object.
  CountingUnknown outer;
  // Stands for the reference that the outer object's own client would hold.
  outer.refs = 1;
  IUnknown* inner = nullptr;
  ASSERT_EQ(S_OK, Creator::CreateInstance(static_cast<IUnknown*>(&outer), IID_IUnknown,
                                          reinterpret_cast<void**>(&inner)));
  // The aggregate must not count its outer object. Such a reference would form a cycle in which
  // neither could reach 0.
  EXPECT_EQ(1u, outer.refs);
  ITestOther* viaInner = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_ITestOther, reinterpret_cast<void**>(&viaInner)));
  // An interface handed out by the inner object counts on the outer one, so the outer goes from 1
  // to 2.
  EXPECT_EQ(2u, outer.refs);
  IUnknown* outerId = nullptr;
  ASSERT_EQ(S_OK, viaInner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outerId)));
  // Asked for IUnknown, the inner's interface returns the outer object, so clients see one
  // identity for the whole.
  EXPECT_EQ(static_cast<IUnknown*>(&outer), outerId);
  outerId->Release();
  viaInner->Release();
  EXPECT_EQ(1u, outer.refs);
  // This IUnknown does not delegate: it has its own count of 1, and releasing it destroys the
  // aggregate without touching the outer count.
  EXPECT_EQ(0u, inner->Release());
  EXPECT_EQ(0, _AtlModule.GetLockCount());
}
