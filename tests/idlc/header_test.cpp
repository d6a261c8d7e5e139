// The generated header compiles, and its interfaces have the vtable order of the type library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Widgets.h"

#ifndef WIDGETS_HEADER
#error "cpp_quote text is missing from the generated header"
#endif

namespace {

// The vtable slot of a virtual member function (the Itanium ABI stores 1 + its byte offset).
template <class M>
size_t SlotOf(M method) {
  // Mirrors a member function pointer: one word for the function and one for the adjustment of
  // this.
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } raw;
  // Stops the build where member pointers have another size, since the copy below would then read
  // the wrong bytes.
  static_assert(sizeof(method) == sizeof(raw));
  std::memcpy(&raw, &method, sizeof raw);
  // With 8-byte pointers a method in slot 7 is stored as 57, and (57 - 1) / 8 gives 7. This holds
  // only for virtual functions; for others the word is a code address.
  return (raw.ptr - 1) / sizeof(void*);
}

// A stub for the whole interface chain. Each widget method records its own name, so a call through
// a base pointer shows which slot it reached. The override on every method makes the compiler
// check the generated signatures, and a pure method left out here would keep the class from being
// instantiated.
class Widget2Impl : public IWidget2 {
 public:
  std::string last;
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  // The counts are fixed and nothing is ever deleted, so an instance can live on the stack.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The IDispatch methods do not record a name, which lets the test see that calling one leaves
  // last unchanged.
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_Name(BSTR*) override { return Note("get_Name"); }
  STDMETHODIMP put_Name(BSTR) override { return Note("put_Name"); }
  // Writes a value other than the wcRed the test starts with, so a call that stored nothing would
  // be noticed. The pointer must not be null.
  STDMETHODIMP get_Color(WidgetColor* c) override {
    *c = wcAll;
    return Note("get_Color");
  }
  STDMETHODIMP put_Color(WidgetColor) override { return Note("put_Color"); }
  STDMETHODIMP Resize(LONG w, LONG h, VARIANT_BOOL, LONG* area) override {
    *area = w * h;
    return Note("Resize");
  }
  STDMETHODIMP Describe(BSTR, VARIANT, VARIANT, BSTR*) override { return Note("Describe"); }
  STDMETHODIMP Sizes(SAFEARRAY**) override { return Note("Sizes"); }
  STDMETHODIMP putref_Parent(IDispatch*) override { return Note("putref_Parent"); }
  STDMETHODIMP get_Parent(IDispatch**) override { return Note("get_Parent"); }
  // Hands out this without counting a reference, so the caller has nothing to release.
  STDMETHODIMP Clone(IWidget** out) override {
    *out = this;
    return Note("Clone");
  }
  // The parameter list is the real check here: it spells out the C++ type expected for each IDL
  // type, and a different mapping in the header would break the override.
  STDMETHODIMP Mixed(ULONG, SHORT, USHORT, CHAR, BYTE, LONGLONG, LONGLONG, float, double, DATE, CURRENCY, INT,
                     HRESULT, DWORD, LCID, IUnknown*, VARIANT, VARIANT*, double, WidgetColor) override {
    return Note("Mixed");
  }
  STDMETHODIMP Peek(void**) override { return Note("Peek"); }
  STDMETHODIMP Enum(IEnumVARIANT**) override { return Note("Enum"); }
  // S_OK is 0, so the result equals turns and shows that the argument came through.
  STDMETHODIMP Spin(LONG turns) override { return Note("Spin") + turns; }
  STDMETHODIMP Untagged() override { return Note("Untagged"); }

 private:
  HRESULT Note(const char* name) {
    last = name;
    return S_OK;
  }
};

// The counterpart for an interface that sits directly on IUnknown. It keeps no record of calls;
// return values and the out parameter show what was reached.
class RelayImpl : public _IRelay {
 public:
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Ping() override { return S_FALSE; }
  STDMETHODIMP Notify(IWidget*) override { return E_FAIL; }
  STDMETHODIMP Range(LONG low, LONG high) override { return high - low; }
  STDMETHODIMP Last(LONG* v) override {
    *v = 42;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) Count() override { return 7; }
};

TEST(IdlcHeader, CallsThroughTheBaseReachTheRightMethods) {
  Widget2Impl impl;
  // Calling through the base type uses the slots as the header lays them out for IWidget, though
  // the object implements IWidget2.
  IWidget* w = &impl;
  LONG area = 0;
  EXPECT_EQ(w->Resize(3, 4, VARIANT_TRUE, &area), S_OK);
  EXPECT_EQ(impl.last, "Resize");
  EXPECT_EQ(area, 12);
  WidgetColor color = wcRed;
  w->get_Color(&color);
  EXPECT_EQ(impl.last, "get_Color");
  EXPECT_EQ(color, wcAll);
  IWidget* clone = nullptr;
  w->Clone(&clone);
  EXPECT_EQ(clone, w);
  w->Enum(nullptr);
  EXPECT_EQ(impl.last, "Enum");
  IWidget2* w2 = &impl;
  EXPECT_EQ(w2->Spin(5), 5);
  EXPECT_EQ(impl.last, "Spin");
  static_cast<IDispatch*>(w2)->GetTypeInfoCount(nullptr);
  EXPECT_EQ(impl.last, "Spin");  // IDispatch's slots are untouched

  RelayImpl relay;
  _IRelay* r = &relay;
  EXPECT_EQ(r->Range(2, 9), 7);
  LONG v = 0;
  EXPECT_EQ(r->Last(&v), S_OK);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(r->Count(), 7u);
}

TEST(IdlcHeader, VtableSlotsFollowDeclarationOrder) {
  // IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so IWidget's own methods start at 7. They
  // end at 19, and IWidget2 goes on at 20. _IRelay and ISink have only IUnknown below them and
  // start at 3.
  struct Row {
    size_t actual;
    size_t expected;
  };
  const Row rows[] = {
      {SlotOf(&IWidget::get_Name), 7},   {SlotOf(&IWidget::put_Name), 8},     {SlotOf(&IWidget::get_Color), 9},
      {SlotOf(&IWidget::put_Color), 10}, {SlotOf(&IWidget::Resize), 11},      {SlotOf(&IWidget::Describe), 12},
      {SlotOf(&IWidget::Sizes), 13},     {SlotOf(&IWidget::putref_Parent), 14}, {SlotOf(&IWidget::get_Parent), 15},
      {SlotOf(&IWidget::Clone), 16},     {SlotOf(&IWidget::Mixed), 17},       {SlotOf(&IWidget::Peek), 18},
      {SlotOf(&IWidget::Enum), 19},      {SlotOf(&IWidget2::Spin), 20},       {SlotOf(&IWidget2::Untagged), 21},
      {SlotOf(&_IRelay::Ping), 3},       {SlotOf(&_IRelay::Count), 7},        {SlotOf(&ISink::Tell), 4},
  };
  for (size_t k = 0; k < std::size(rows); ++k) EXPECT_EQ(rows[k].actual, rows[k].expected) << "row " << k;
}

TEST(IdlcHeader, GuidsAndUuidOf) {
  // Written out by hand, so the header's constant is compared with an independent value and not
  // with itself.
  const GUID widgetIid = {0x6E0F7E10, 0x1B2C, 0x4D3E, {0x8F, 0x40, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
  EXPECT_EQ(IID_IWidget, widgetIid);
  EXPECT_EQ(__uuidof(IWidget), IID_IWidget);
  // A pointer type gives the id of the interface it points to.
  EXPECT_EQ(__uuidof(IWidget2*), IID_IWidget2);
  EXPECT_EQ(__uuidof(_IWidgetEvents), DIID__IWidgetEvents);
  EXPECT_EQ(__uuidof(Widget), CLSID_Widget);
  EXPECT_EQ(LIBID_Widgets.Data1, 0x6E0F7E00u);
  EXPECT_EQ(CLSID_Sink.Data1, 0x6E0F7E31u);
  EXPECT_EQ(IID__IRelay.Data1, 0x6E0F7E12u);
  EXPECT_EQ(wcNone, -1);
  EXPECT_EQ(wsSquare, 1);
}

}  // namespace
