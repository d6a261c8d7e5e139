#include <gtest/gtest.h>

#include <cstring>

#include "oleaut_test_util.h"

using oleaut_test::CountingObject;
using oleaut_test::Text;
using oleaut_test::UniqueBstr;
using oleaut_test::Var;

namespace {

constexpr LONG kSentinel = static_cast<LONG>(0xdeadbeef);

void SetSentinel(VARIANT* v) {
  V_VT(v) = VT_I4;
  V_I4(v) = kSentinel;
}
void ExpectSentinel(VARIANT* v) {
  EXPECT_EQ(V_VT(v), VT_I4);
  EXPECT_EQ(V_I4(v), kSentinel);
}

TEST(Variant, InitAndClearArguments) {
  VARIANT v;
  std::memset(static_cast<void*>(&v), 0xAB, sizeof(v));
  VariantInit(&v);
  EXPECT_EQ(V_VT(&v), VT_EMPTY);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, TypeValidity) {
  struct Case {
    VARTYPE vt;
    bool valid;
  };
  const Case cases[] = {
      {VT_EMPTY, true},
      {VT_NULL, true},
      {VT_I4, true},
      {VT_DECIMAL, true},
      {VT_I4 | VT_BYREF, true},
      {VT_VARIANT | VT_BYREF, true},
      {VT_ARRAY | VT_VARIANT, true},
      {VT_ARRAY | VT_BSTR | VT_BYREF, true},
      {VT_VARIANT, false},
      {VT_EMPTY | VT_BYREF, false},
      {VT_NULL | VT_ARRAY, false},
      {VT_I4 | VT_VECTOR, false},
      {VT_I4 | VT_RESERVED, false},
      {VT_VOID, false},
      {15, false},
      {0x7F, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vt);
    Var src;
    V_VT(&src) = c.vt;
    V_BYREF(&src) = nullptr;
    Var dest;
    SetSentinel(&dest);
    EXPECT_EQ(VariantCopy(&dest, &src), c.valid ? S_OK : DISP_E_BADVARTYPE);
    if (!c.valid) ExpectSentinel(&dest);
    VARIANT cleared = *&src;
    EXPECT_EQ(VariantClear(&cleared), c.valid ? S_OK : DISP_E_BADVARTYPE);
    EXPECT_EQ(V_VT(&cleared), c.valid ? VARTYPE(VT_EMPTY) : c.vt);
    V_VT(&src) = VT_EMPTY;
  }
}

TEST(Variant, CopyBstrIsDeep) {
  Var src;
  V_VT(&src) = VT_BSTR;
  V_BSTR(&src) = SysAllocStringByteLen("a\0bcd", 5);
  Var dest;
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  ASSERT_EQ(V_VT(&dest), VT_BSTR);
  EXPECT_NE(V_BSTR(&dest), V_BSTR(&src));
  ASSERT_EQ(SysStringByteLen(V_BSTR(&dest)), 5u);
  EXPECT_EQ(std::memcmp(V_BSTR(&dest), "a\0bcd", 5), 0);

  // A NULL BSTR stays NULL.
  Var null_bstr;
  V_VT(&null_bstr) = VT_BSTR;
  V_BSTR(&null_bstr) = nullptr;
  ASSERT_EQ(VariantCopy(&dest, &null_bstr), S_OK);
  EXPECT_EQ(V_VT(&dest), VT_BSTR);
  EXPECT_EQ(V_BSTR(&dest), nullptr);

  EXPECT_EQ(VariantCopy(&dest, nullptr), E_INVALIDARG);
  EXPECT_EQ(VariantCopy(nullptr, &src), E_INVALIDARG);
  EXPECT_EQ(VariantCopy(&src, &src), S_OK);
  EXPECT_EQ(SysStringByteLen(V_BSTR(&src)), 5u);
}

TEST(Variant, CopyAndClearCountInterfaceReferences) {
  CountingObject object;
  {
    Var src;
    V_VT(&src) = VT_DISPATCH;
    V_DISPATCH(&src) = object.dispatch();
    object.AddRef();
    Var dest;
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    EXPECT_EQ(V_DISPATCH(&dest), object.dispatch());
    EXPECT_EQ(object.refs, 3u);
    // Copying over a VARIANT releases what it held.
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    EXPECT_EQ(object.refs, 3u);
  }
  EXPECT_EQ(object.refs, 1u);
  EXPECT_EQ(object.addrefs, 3);
  EXPECT_EQ(object.releases, 3);
  EXPECT_EQ(object.queries, 0);
}

TEST(Variant, CopyKeepsReferencesShallow) {
  LONG value = 5;
  Var src;
  V_VT(&src) = VT_I4 | VT_BYREF;
  V_I4REF(&src) = &value;
  Var dest;
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(V_VT(&dest), VT_I4 | VT_BYREF);
  EXPECT_EQ(V_I4REF(&dest), &value);
}

TEST(Variant, CopyIndDereferences) {
  CountingObject object;
  LONG i4 = -7;
  VARIANT_BOOL flag = VARIANT_TRUE;
  double r8 = 2.5;
  UniqueBstr text(SysAllocString(u"text"));
  BSTR text_ref = text.get();
  IDispatch* disp = object.dispatch();
  VARIANT inner;
  V_VT(&inner) = VT_I2;
  V_I2(&inner) = 12;
  oleaut_test::UniqueArray array(SafeArrayCreateVector(VT_I4, 0, 2));
  SAFEARRAY* array_ref = array.get();
  DECIMAL dec = {};
  dec.Lo64 = 1234;
  dec.scale = 2;

  struct Case {
    VARTYPE vt;
    void* ref;
    VARTYPE expect_vt;
  };
  const Case cases[] = {
      {VT_I4, &i4, VT_I4},           {VT_BOOL, &flag, VT_BOOL},       {VT_R8, &r8, VT_R8},
      {VT_BSTR, &text_ref, VT_BSTR}, {VT_DISPATCH, &disp, VT_DISPATCH}, {VT_VARIANT, &inner, VT_I2},
      {VT_DECIMAL, &dec, VT_DECIMAL},
      {VT_ARRAY | VT_I4, &array_ref, VT_ARRAY | VT_I4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vt);
    Var src;
    V_VT(&src) = c.vt | VT_BYREF;
    V_BYREF(&src) = c.ref;
    Var dest;
    ASSERT_EQ(VariantCopyInd(&dest, &src), S_OK);
    ASSERT_EQ(V_VT(&dest), c.expect_vt);
    switch (c.vt) {
      case VT_I4: EXPECT_EQ(V_I4(&dest), -7); break;
      case VT_BOOL: EXPECT_EQ(V_BOOL(&dest), VARIANT_TRUE); break;
      case VT_R8: EXPECT_EQ(V_R8(&dest), 2.5); break;
      case VT_BSTR:
        EXPECT_NE(V_BSTR(&dest), text.get());
        EXPECT_EQ(Text(V_BSTR(&dest)), u"text");
        break;
      case VT_DISPATCH: EXPECT_EQ(object.refs, 2u); break;
      case VT_VARIANT: EXPECT_EQ(V_I2(&dest), 12); break;
      case VT_DECIMAL:
        EXPECT_EQ(V_DECIMAL(&dest).Lo64, 1234u);
        EXPECT_EQ(V_DECIMAL(&dest).scale, 2);
        break;
      case VT_ARRAY | VT_I4:
        EXPECT_NE(V_ARRAY(&dest), array.get());
        EXPECT_EQ(SafeArrayGetElemsize(V_ARRAY(&dest)), 4u);
        break;
    }
    V_VT(&src) = VT_EMPTY;
  }
  EXPECT_EQ(object.refs, 1u);

  // In place, and a reference to a reference variant is refused.
  Var self;
  V_VT(&self) = VT_I4 | VT_BYREF;
  V_I4REF(&self) = &i4;
  ASSERT_EQ(VariantCopyInd(&self, &self), S_OK);
  EXPECT_EQ(V_VT(&self), VT_I4);
  EXPECT_EQ(V_I4(&self), -7);

  VARIANT ref_to_ref;
  V_VT(&ref_to_ref) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&ref_to_ref) = &inner;
  Var outer;
  V_VT(&outer) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&outer) = &ref_to_ref;
  Var dest;
  SetSentinel(&dest);
  EXPECT_EQ(VariantCopyInd(&dest, &outer), E_INVALIDARG);
  ExpectSentinel(&dest);
}

TEST(Variant, ArraysAreCopiedAndLockedArraysStay) {
  Var src;
  V_VT(&src) = VT_ARRAY | VT_BSTR;
  V_ARRAY(&src) = SafeArrayCreateVector(VT_BSTR, 0, 2);
  LONG index = 1;
  UniqueBstr item(SysAllocString(u"item"));
  ASSERT_EQ(SafeArrayPutElement(V_ARRAY(&src), &index, item.get()), S_OK);

  Var dest;
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  ASSERT_EQ(V_VT(&dest), VT_ARRAY | VT_BSTR);
  EXPECT_NE(V_ARRAY(&dest), V_ARRAY(&src));
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(V_ARRAY(&dest), &index, &got), S_OK);
  UniqueBstr got_owner(got);
  EXPECT_EQ(Text(got), u"item");

  ASSERT_EQ(SafeArrayLock(V_ARRAY(&dest)), S_OK);
  EXPECT_EQ(VariantClear(&dest), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(V_VT(&dest), VT_ARRAY | VT_BSTR);
  ASSERT_EQ(SafeArrayUnlock(V_ARRAY(&dest)), S_OK);
}

}  // namespace
