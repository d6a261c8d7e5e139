#include <gtest/gtest.h>

#include <cstring>

#include "oleaut_test_util.h"

using oleaut_test::CountingObject;
using oleaut_test::Text;
using oleaut_test::UniqueArray;
using oleaut_test::UniqueBstr;
using oleaut_test::Var;

namespace {

constexpr LONG kSentinel = static_cast<LONG>(0xdeadbeef);

TEST(SafeArray, ElementTypesSizesAndFeatures) {
  struct Case {
    VARTYPE vt;
    ULONG size;
    USHORT features;
  };
  const Case cases[] = {
      {VT_I1, 1, FADF_HAVEVARTYPE},       {VT_UI1, 1, FADF_HAVEVARTYPE},
      {VT_I2, 2, FADF_HAVEVARTYPE},       {VT_UI2, 2, FADF_HAVEVARTYPE},
      {VT_BOOL, 2, FADF_HAVEVARTYPE},     {VT_I4, 4, FADF_HAVEVARTYPE},
      {VT_UI4, 4, FADF_HAVEVARTYPE},      {VT_INT, 4, FADF_HAVEVARTYPE},
      {VT_UINT, 4, FADF_HAVEVARTYPE},     {VT_R4, 4, FADF_HAVEVARTYPE},
      {VT_ERROR, 4, FADF_HAVEVARTYPE},    {VT_I8, 8, FADF_HAVEVARTYPE},
      {VT_UI8, 8, FADF_HAVEVARTYPE},      {VT_R8, 8, FADF_HAVEVARTYPE},
      {VT_CY, 8, FADF_HAVEVARTYPE},       {VT_DATE, 8, FADF_HAVEVARTYPE},
      {VT_DECIMAL, 16, FADF_HAVEVARTYPE}, {VT_BSTR, sizeof(BSTR), FADF_BSTR | FADF_HAVEVARTYPE},
      {VT_VARIANT, sizeof(VARIANT), FADF_VARIANT | FADF_HAVEVARTYPE},
      {VT_UNKNOWN, sizeof(void*), FADF_UNKNOWN | FADF_HAVEIID},
      {VT_DISPATCH, sizeof(void*), FADF_DISPATCH | FADF_HAVEIID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vt);
    UniqueArray psa(SafeArrayCreateVector(c.vt, 0, 4));
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetElemsize(psa.get()), c.size);
    EXPECT_EQ(psa->fFeatures, c.features);
    EXPECT_EQ(psa->cLocks, 0u);
    VARTYPE vt = 0;
    ASSERT_EQ(SafeArrayGetVartype(psa.get(), &vt), S_OK);
    EXPECT_EQ(vt, c.vt);
    // The data starts zeroed: NULL strings and interfaces, VT_EMPTY variants.
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa.get(), &data), S_OK);
    std::string zeros(4 * c.size, '\0');
    EXPECT_EQ(std::memcmp(data, zeros.data(), zeros.size()), 0);
    ASSERT_EQ(SafeArrayUnaccessData(psa.get()), S_OK);
  }
  for (VARTYPE bad : {VARTYPE(VT_EMPTY), VARTYPE(VT_NULL), VARTYPE(VT_VOID), VARTYPE(0x7F),
                      VARTYPE(VT_I4 | VT_BYREF)}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(SafeArrayCreateVector(bad, 0, 1), nullptr);
  }
}

TEST(SafeArray, BoundsAndBadArguments) {
  SAFEARRAYBOUND bounds[] = {{3, 1}, {2, -1}};
  UniqueArray psa(SafeArrayCreate(VT_I4, 2, bounds));
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa.get()), 2u);
  struct Case {
    UINT dim;
    HRESULT hr;
    LONG lower, upper;
  };
  const Case cases[] = {
      {1, S_OK, 1, 3}, {2, S_OK, -1, 0}, {0, DISP_E_BADINDEX, 0, 0}, {3, DISP_E_BADINDEX, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dim);
    LONG lower = kSentinel, upper = kSentinel;
    EXPECT_EQ(SafeArrayGetLBound(psa.get(), c.dim, &lower), c.hr);
    EXPECT_EQ(SafeArrayGetUBound(psa.get(), c.dim, &upper), c.hr);
    EXPECT_EQ(lower, c.hr == S_OK ? c.lower : kSentinel);
    EXPECT_EQ(upper, c.hr == S_OK ? c.upper : kSentinel);
  }
  LONG out = 0;
  EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &out), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetUBound(psa.get(), 1, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
  EXPECT_EQ(SafeArrayGetElemsize(nullptr), 0u);

  // An empty dimension has an upper bound below its lower bound.
  UniqueArray empty(SafeArrayCreateVector(VT_BSTR, 5, 0));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SafeArrayGetUBound(empty.get(), 1, &out), S_OK);
  EXPECT_EQ(out, 4);

  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, bounds), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
  SAFEARRAYBOUND huge[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 2, huge), nullptr);
  SAFEARRAY* raw = nullptr;
  EXPECT_EQ(SafeArrayAllocDescriptor(0, &raw), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAllocDescriptor(1, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAllocDescriptorEx(VT_EMPTY, 1, &raw), E_INVALIDARG);
  VARTYPE vt = 0;
  EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  EXPECT_EQ(SafeArrayDestroyData(nullptr), E_INVALIDARG);
}

TEST(SafeArray, IndicesRunLeftmostFirstAndLeftmostVariesFastest) {
  SAFEARRAYBOUND bounds[] = {{3, 1}, {2, -1}};
  UniqueArray psa(SafeArrayCreate(VT_I4, 2, bounds));
  for (LONG j = -1; j <= 0; ++j) {
    for (LONG i = 1; i <= 3; ++i) {
      LONG index[] = {i, j};
      LONG value = 10 * i + j;
      ASSERT_EQ(SafeArrayPutElement(psa.get(), index, &value), S_OK);
    }
  }
  LONG* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa.get(), reinterpret_cast<void**>(&data)), S_OK);
  const LONG expected[] = {9, 19, 29, 10, 20, 30};
  EXPECT_EQ(std::memcmp(data, expected, sizeof(expected)), 0);
  ASSERT_EQ(SafeArrayUnaccessData(psa.get()), S_OK);

  struct Case {
    LONG i, j;
    HRESULT hr;
  };
  const Case cases[] = {{1, -1, S_OK}, {3, 0, S_OK}, {0, 0, DISP_E_BADINDEX}, {4, 0, DISP_E_BADINDEX},
                        {1, -2, DISP_E_BADINDEX}, {1, 1, DISP_E_BADINDEX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.i) + "," + std::to_string(c.j));
    LONG index[] = {c.i, c.j};
    LONG value = kSentinel;
    EXPECT_EQ(SafeArrayGetElement(psa.get(), index, &value), c.hr);
    EXPECT_EQ(value, c.hr == S_OK ? 10 * c.i + c.j : kSentinel);
    EXPECT_EQ(SafeArrayPutElement(psa.get(), index, &value), c.hr);
  }
  LONG index[] = {1, 0};
  LONG value = 0;
  EXPECT_EQ(SafeArrayGetElement(nullptr, index, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(psa.get(), nullptr, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(psa.get(), index, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPutElement(psa.get(), index, nullptr), E_INVALIDARG);
  EXPECT_EQ(psa->cLocks, 0u);
}

TEST(SafeArray, BstrAndVariantElementsAreCopiedInAndOut) {
  UniqueArray strings(SafeArrayCreateVector(VT_BSTR, 0, 2));
  UniqueBstr text(SysAllocStringByteLen("abc", 3));
  LONG i = 0;
  ASSERT_EQ(SafeArrayPutElement(strings.get(), &i, text.get()), S_OK);
  BSTR stored = static_cast<BSTR*>(strings->pvData)[0];
  EXPECT_NE(stored, text.get());
  EXPECT_EQ(SysStringByteLen(stored), 3u);
  BSTR out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(strings.get(), &i, &out), S_OK);
  UniqueBstr out_owner(out);
  EXPECT_NE(out, stored);
  EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
  // NULL is a value of a BSTR element.
  ASSERT_EQ(SafeArrayPutElement(strings.get(), &i, nullptr), S_OK);
  out = reinterpret_cast<BSTR>(1);
  ASSERT_EQ(SafeArrayGetElement(strings.get(), &i, &out), S_OK);
  EXPECT_EQ(out, nullptr);

  UniqueArray variants(SafeArrayCreateVector(VT_VARIANT, 0, 1));
  Var in;
  V_VT(&in) = VT_BSTR;
  V_BSTR(&in) = SysAllocString(u"in");
  ASSERT_EQ(SafeArrayPutElement(variants.get(), &i, &in), S_OK);
  ASSERT_EQ(SafeArrayPutElement(variants.get(), &i, &in), S_OK);  // replaces, frees the first copy
  Var got;
  ASSERT_EQ(SafeArrayGetElement(variants.get(), &i, &got), S_OK);
  ASSERT_EQ(V_VT(&got), VT_BSTR);
  EXPECT_NE(V_BSTR(&got), V_BSTR(&in));
  EXPECT_EQ(Text(V_BSTR(&got)), u"in");
}

TEST(SafeArray, InterfaceElementsCountReferences) {
  CountingObject object;
  {
    UniqueArray psa(SafeArrayCreateVector(VT_DISPATCH, 0, 3));
    for (LONG i = 0; i < 2; ++i) ASSERT_EQ(SafeArrayPutElement(psa.get(), &i, object.dispatch()), S_OK);
    EXPECT_EQ(object.refs, 3u);
    IDispatch* out = nullptr;
    LONG i = 1;
    ASSERT_EQ(SafeArrayGetElement(psa.get(), &i, &out), S_OK);
    EXPECT_EQ(out, object.dispatch());
    EXPECT_EQ(object.refs, 4u);
    out->Release();
    // Overwriting with NULL releases the old element.
    ASSERT_EQ(SafeArrayPutElement(psa.get(), &i, nullptr), S_OK);
    EXPECT_EQ(object.refs, 2u);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa.get(), &copy), S_OK);
    UniqueArray copy_owner(copy);
    EXPECT_EQ(object.refs, 3u);
    EXPECT_EQ(copy->fFeatures, psa->fFeatures);
  }
  EXPECT_EQ(object.refs, 1u);
  EXPECT_EQ(object.addrefs, object.releases);
  EXPECT_EQ(object.queries, 0);
}

TEST(SafeArray, LocksGuardDestruction) {
  UniqueArray psa(SafeArrayCreateVector(VT_I4, 0, 2));
  ASSERT_EQ(SafeArrayLock(psa.get()), S_OK);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa.get(), &data), S_OK);
  EXPECT_EQ(data, psa->pvData);
  EXPECT_EQ(psa->cLocks, 2u);
  EXPECT_EQ(SafeArrayDestroy(psa.get()), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayDestroyData(psa.get()), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayDestroyDescriptor(psa.get()), DISP_E_ARRAYISLOCKED);
  SAFEARRAYBOUND bound = {4, 0};
  EXPECT_EQ(SafeArrayRedim(psa.get(), &bound), DISP_E_ARRAYISLOCKED);
  // Element access still works while locked.
  LONG i = 1, value = 9;
  EXPECT_EQ(SafeArrayPutElement(psa.get(), &i, &value), S_OK);
  ASSERT_EQ(SafeArrayUnaccessData(psa.get()), S_OK);
  ASSERT_EQ(SafeArrayUnlock(psa.get()), S_OK);
  EXPECT_EQ(SafeArrayUnlock(psa.get()), E_UNEXPECTED);
  EXPECT_EQ(psa->cLocks, 0u);
  EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAccessData(psa.get(), nullptr), E_INVALIDARG);
}

TEST(SafeArray, CopyIsDeep) {
  SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 10}};
  UniqueArray psa(SafeArrayCreate(VT_BSTR, 2, bounds));
  LONG index[] = {1, 11};
  UniqueBstr text(SysAllocString(u"deep"));
  ASSERT_EQ(SafeArrayPutElement(psa.get(), index, text.get()), S_OK);
  SAFEARRAY* raw = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa.get(), &raw), S_OK);
  UniqueArray copy(raw);
  EXPECT_EQ(SafeArrayGetDim(copy.get()), 2u);
  LONG lower = 0;
  ASSERT_EQ(SafeArrayGetLBound(copy.get(), 2, &lower), S_OK);
  EXPECT_EQ(lower, 10);
  VARTYPE vt = 0;
  ASSERT_EQ(SafeArrayGetVartype(copy.get(), &vt), S_OK);
  EXPECT_EQ(vt, VT_BSTR);
  BSTR* from = static_cast<BSTR*>(psa->pvData);
  BSTR* to = static_cast<BSTR*>(copy->pvData);
  EXPECT_NE(from[3], to[3]);
  EXPECT_EQ(Text(to[3]), u"deep");
  EXPECT_EQ(to[0], nullptr);

  ASSERT_EQ(SafeArrayCopy(nullptr, &raw), S_OK);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(SafeArrayCopy(psa.get(), nullptr), E_INVALIDARG);

  // CopyData needs the same shape.
  UniqueArray same(SafeArrayCreate(VT_BSTR, 2, bounds));
  ASSERT_EQ(SafeArrayCopyData(psa.get(), same.get()), S_OK);
  EXPECT_EQ(Text(static_cast<BSTR*>(same->pvData)[3]), u"deep");
  UniqueArray other(SafeArrayCreateVector(VT_BSTR, 0, 4));
  EXPECT_EQ(SafeArrayCopyData(psa.get(), other.get()), E_INVALIDARG);
}

TEST(SafeArray, RedimReleasesAndZeroFills) {
  CountingObject object;
  {
    UniqueArray unknowns(SafeArrayCreateVector(VT_UNKNOWN, 0, 4));
    UniqueArray strings(SafeArrayCreateVector(VT_BSTR, 0, 4));
    UniqueArray variants(SafeArrayCreateVector(VT_VARIANT, 0, 4));
    UniqueArray numbers(SafeArrayCreateVector(VT_I2, 0, 4));
    UniqueBstr text(SysAllocString(u"s"));
    Var var;
    V_VT(&var) = VT_UNKNOWN;
    V_UNKNOWN(&var) = object.unknown();
    object.AddRef();
    for (LONG i = 0; i < 4; ++i) {
      SHORT n = static_cast<SHORT>(i + 1);
      ASSERT_EQ(SafeArrayPutElement(unknowns.get(), &i, object.unknown()), S_OK);
      ASSERT_EQ(SafeArrayPutElement(strings.get(), &i, text.get()), S_OK);
      ASSERT_EQ(SafeArrayPutElement(variants.get(), &i, &var), S_OK);
      ASSERT_EQ(SafeArrayPutElement(numbers.get(), &i, &n), S_OK);
    }
    EXPECT_EQ(object.refs, 10u);

    SAFEARRAYBOUND smaller = {1, 0};
    for (SAFEARRAY* psa : {unknowns.get(), strings.get(), variants.get(), numbers.get()}) {
      ASSERT_EQ(SafeArrayRedim(psa, &smaller), S_OK);
    }
    EXPECT_EQ(object.refs, 4u);

    SAFEARRAYBOUND larger = {3, 5};
    for (SAFEARRAY* psa : {unknowns.get(), strings.get(), variants.get(), numbers.get()}) {
      ASSERT_EQ(SafeArrayRedim(psa, &larger), S_OK);
      LONG lower = 0, upper = 0;
      SafeArrayGetLBound(psa, 1, &lower);
      SafeArrayGetUBound(psa, 1, &upper);
      EXPECT_EQ(lower, 5);
      EXPECT_EQ(upper, 7);
    }
    EXPECT_EQ(static_cast<IUnknown**>(unknowns->pvData)[0], object.unknown());
    EXPECT_EQ(static_cast<IUnknown**>(unknowns->pvData)[2], nullptr);
    EXPECT_EQ(Text(static_cast<BSTR*>(strings->pvData)[0]), u"s");
    EXPECT_EQ(static_cast<BSTR*>(strings->pvData)[1], nullptr);
    EXPECT_EQ(V_VT(&static_cast<VARIANT*>(variants->pvData)[2]), VT_EMPTY);
    EXPECT_EQ(static_cast<SHORT*>(numbers->pvData)[0], 1);
    EXPECT_EQ(static_cast<SHORT*>(numbers->pvData)[2], 0);

    // The last dimension of a two-dimensional array changes; the others keep their elements.
    SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 0}};
    UniqueArray grid(SafeArrayCreate(VT_I4, 2, bounds));
    LONG index[] = {1, 1};
    LONG value = 11;
    ASSERT_EQ(SafeArrayPutElement(grid.get(), index, &value), S_OK);
    SAFEARRAYBOUND rows = {3, 0};
    ASSERT_EQ(SafeArrayRedim(grid.get(), &rows), S_OK);
    value = 0;
    ASSERT_EQ(SafeArrayGetElement(grid.get(), index, &value), S_OK);
    EXPECT_EQ(value, 11);
    LONG upper = 0;
    ASSERT_EQ(SafeArrayGetUBound(grid.get(), 2, &upper), S_OK);
    EXPECT_EQ(upper, 2);
    ASSERT_EQ(SafeArrayGetUBound(grid.get(), 1, &upper), S_OK);
    EXPECT_EQ(upper, 1);

    EXPECT_EQ(SafeArrayRedim(nullptr, &rows), E_INVALIDARG);
    EXPECT_EQ(SafeArrayRedim(grid.get(), nullptr), E_INVALIDARG);
  }
  EXPECT_EQ(object.refs, 1u);
}

TEST(SafeArray, VariantOwnsItsArray) {
  Var v;
  V_VT(&v) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(&v) = SafeArrayCreateVector(VT_VARIANT, 1, 2);
  LONG i = 2;
  Var item;
  V_VT(&item) = VT_BSTR;
  V_BSTR(&item) = SysAllocString(u"nested");
  ASSERT_EQ(SafeArrayPutElement(V_ARRAY(&v), &i, &item), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_EMPTY);
}

}  // namespace
