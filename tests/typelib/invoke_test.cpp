// Late-bound calls through ITypeInfo::Invoke (by way of the object's IDispatch and DispInvoke):
// argument mapping, defaults, coercion, by-reference arguments, results and every error.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "support/temp_dir.h"
#include "widget_fixture.h"

using widget::RefPtr;

namespace {

constexpr UINT kNoArgErr = 0xdeadbeef;

VARIANT I4(LONG v) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_I4;
  r.lVal = v;
  return r;
}
VARIANT R8(double v) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_R8;
  r.dblVal = v;
  return r;
}
VARIANT Bool(bool v) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BOOL;
  r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return r;
}
VARIANT Text(const char16_t* s) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BSTR;
  r.bstrVal = SysAllocString(s);
  return r;
}
VARIANT Missing() {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_ERROR;
  r.scode = DISP_E_PARAMNOTFOUND;
  return r;
}
VARIANT Ref(VARTYPE vt, void* p) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VARTYPE(vt | VT_BYREF);
  r.byref = p;
  return r;
}

std::u16string AsText(const VARIANT& v) {
  VARIANT t;
  VariantInit(&t);
  if (FAILED(VariantChangeType(&t, &v, 0, VT_BSTR))) return u"(no text)";
  std::u16string s(t.bstrVal, SysStringLen(t.bstrVal));
  VariantClear(&t);
  return s;
}

struct Outcome {
  HRESULT hr;
  UINT argErr;
  VARIANT result;
  EXCEPINFO excep;
};

// positional in declaration order; named go first in rgvarg, as callers lay them out.
Outcome Call(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> positional,
             std::vector<std::pair<DISPID, VARIANT>> named = {}, bool wantExcep = true) {
  std::vector<VARIANT> args;
  std::vector<DISPID> names;
  for (auto& [name, v] : named) {
    args.push_back(v);
    names.push_back(name);
  }
  for (auto it = positional.rbegin(); it != positional.rend(); ++it) args.push_back(*it);
  DISPPARAMS dp = {args.data(), names.data(), UINT(args.size()), UINT(names.size())};
  Outcome o;
  o.argErr = kNoArgErr;
  VariantInit(&o.result);
  std::memset(&o.excep, 0, sizeof o.excep);
  o.hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, &o.result, wantExcep ? &o.excep : nullptr,
                   &o.argErr);
  for (VARIANT& v : args) VariantClear(&v);
  return o;
}

void Clear(Outcome& o) {
  VariantClear(&o.result);
  SysFreeString(o.excep.bstrSource);
  SysFreeString(o.excep.bstrDescription);
  SysFreeString(o.excep.bstrHelpFile);
}

class InvokeTest : public testing::Test {
 protected:
  void SetUp() override {
    std::u16string path = widget::WriteLibrary(dir_.path(), widget::MakeLibrary());
    ASSERT_EQ(LoadTypeLib(path.c_str(), lib_.Receive()), S_OK);
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(widget::kIidWidget, info_.Receive()), S_OK);
    object_ = std::make_unique<widget::Widget>(info_.get());
  }
  IDispatch* disp() { return static_cast<widget::IWidget*>(object_.get()); }

  testing_support::TempDir dir_;
  RefPtr<ITypeLib> lib_;
  RefPtr<ITypeInfo> info_;
  std::unique_ptr<widget::Widget> object_;
};

TEST_F(InvokeTest, TableOfCalls) {
  const WORD M = DISPATCH_METHOD, G = DISPATCH_PROPERTYGET, P = DISPATCH_PROPERTYPUT;
  struct Row {
    const char* what;
    DISPID id;
    WORD flags;
    std::vector<VARIANT> args;
    std::vector<std::pair<DISPID, VARIANT>> named;
    HRESULT hr;
    UINT argErr;
    VARTYPE vt;                // of the result when hr is S_OK
    const char16_t* result;    // as text
  };
  VARIANT shared = I4(77);
  std::vector<Row> rows = {
      {"put Name", widget::kName, P, {Text(u"w1")}, {}, S_OK, kNoArgErr, VT_EMPTY, u""},
      {"get Name", widget::kName, G, {}, {}, S_OK, kNoArgErr, VT_BSTR, u"w1"},
      {"Add takes b's default", widget::kAdd, M, {I4(5)}, {}, S_OK, kNoArgErr, VT_I4, u"15"},
      {"Add with both", widget::kAdd, M, {I4(5), I4(7)}, {}, S_OK, kNoArgErr, VT_I4, u"12"},
      {"Add coerces", widget::kAdd, M, {Text(u"5"), R8(2.0)}, {}, S_OK, kNoArgErr, VT_I4, u"7"},
      {"Add missing marker takes default", widget::kAdd, M, {I4(1), Missing()}, {}, S_OK, kNoArgErr, VT_I4, u"11"},
      {"Add named in any order", widget::kAdd, M, {}, {{1, I4(100)}, {0, I4(1)}}, S_OK, kNoArgErr, VT_I4, u"101"},
      {"Add positional and named", widget::kAdd, M, {I4(2)}, {{1, I4(3)}}, S_OK, kNoArgErr, VT_I4, u"5"},
      {"Add as get (VB's combined flags)", widget::kAdd, M | G, {I4(2), I4(2)}, {}, S_OK, kNoArgErr, VT_I4, u"4"},
      {"Add without arguments", widget::kAdd, M, {}, {}, DISP_E_BADPARAMCOUNT, kNoArgErr, VT_EMPTY, nullptr},
      {"Add with three", widget::kAdd, M, {I4(1), I4(2), I4(3)}, {}, DISP_E_BADPARAMCOUNT, kNoArgErr, VT_EMPTY, nullptr},
      {"Add, a marked missing", widget::kAdd, M, {Missing()}, {}, DISP_E_PARAMNOTOPTIONAL, 0, VT_EMPTY, nullptr},
      {"Add, a only named as b", widget::kAdd, M, {}, {{1, I4(3)}}, DISP_E_PARAMNOTOPTIONAL, kNoArgErr, VT_EMPTY, nullptr},
      {"Add, b not a number", widget::kAdd, M, {I4(1), Text(u"abc")}, {}, DISP_E_TYPEMISMATCH, 0, VT_EMPTY, nullptr},
      {"Add, a not a number", widget::kAdd, M, {Text(u"abc"), I4(1)}, {}, DISP_E_TYPEMISMATCH, 1, VT_EMPTY, nullptr},
      {"Add, unknown named", widget::kAdd, M, {I4(1)}, {{7, I4(1)}}, DISP_E_PARAMNOTFOUND, 0, VT_EMPTY, nullptr},
      {"Add, retval named", widget::kAdd, M, {I4(1)}, {{2, I4(1)}}, DISP_E_PARAMNOTFOUND, 0, VT_EMPTY, nullptr},
      {"Add, a given twice", widget::kAdd, M, {I4(1)}, {{0, I4(1)}}, DISP_E_PARAMNOTFOUND, 0, VT_EMPTY, nullptr},
      {"Add as put", widget::kAdd, P, {I4(1)}, {}, DISP_E_MEMBERNOTFOUND, kNoArgErr, VT_EMPTY, nullptr},
      {"Describe, enum and bool", widget::kDescribe, M, {Text(u"x"), Bool(true), I4(5)}, {}, S_OK, kNoArgErr,
       VT_BSTR, u"x|T|5|10|missing"},
      {"Describe, coerced bool, extra", widget::kDescribe, M, {Text(u"y"), I4(0), Text(u"1"), Text(u"e")}, {}, S_OK,
       kNoArgErr, VT_BSTR, u"y|F|1|8"},
      {"Item put by DISPID_PROPERTYPUT", widget::kItem, P, {I4(3)}, {{DISPID_PROPERTYPUT, Text(u"three")}}, S_OK,
       kNoArgErr, VT_EMPTY, u""},
      {"Item put positionally", widget::kItem, P, {I4(4), R8(4.5)}, {}, S_OK, kNoArgErr, VT_EMPTY, u""},
      {"Item get with argument", widget::kItem, M | G, {I4(3)}, {}, S_OK, kNoArgErr, VT_BSTR, u"three"},
      {"Item get", widget::kItem, G, {I4(4)}, {}, S_OK, kNoArgErr, VT_R8, u"4.5"},
      {"Item get without index", widget::kItem, G, {}, {}, DISP_E_BADPARAMCOUNT, kNoArgErr, VT_EMPTY, nullptr},
      {"Name get with named args", widget::kName, G, {}, {{0, I4(1)}}, DISP_E_NONAMEDARGS, kNoArgErr, VT_EMPTY, nullptr},
      {"Echo passes a VARIANT by value", widget::kEcho, M, {R8(2.5)}, {}, S_OK, kNoArgErr, VT_R8, u"2.5"},
      {"Echo of a string", widget::kEcho, M, {Text(u"hello")}, {}, S_OK, kNoArgErr, VT_BSTR, u"hello"},
      {"Echo of a VARIANT reference gets the value", widget::kEcho, M, {Ref(VT_VARIANT, &shared)}, {}, S_OK,
       kNoArgErr, VT_I4, u"77"},
      {"Add from VARIANT references", widget::kAdd, M, {Ref(VT_VARIANT, &shared), Ref(VT_I4, &shared.lVal)}, {},
       S_OK, kNoArgErr, VT_I4, u"154"},
      {"unknown DISPID", 99, M, {}, {}, DISP_E_MEMBERNOTFOUND, kNoArgErr, VT_EMPTY, nullptr},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    Outcome o = Call(disp(), r.id, r.flags, r.args, r.named);
    EXPECT_EQ(o.hr, r.hr) << std::hex << o.hr;
    EXPECT_EQ(o.argErr, r.argErr);
    if (o.hr == S_OK) {
      EXPECT_EQ(o.result.vt, r.vt);
      if (r.result) {
        EXPECT_EQ(AsText(o.result), r.result);
      }
    }
    Clear(o);
  }
}

TEST_F(InvokeTest, ByReferenceArguments) {
  // The caller's own storage when its type is the parameter's.
  LONG whole = -1;
  BSTR text = SysAllocString(u"ab");
  Outcome o = Call(disp(), widget::kSplit, DISPATCH_METHOD, {R8(7.9), Ref(VT_I4, &whole), Ref(VT_BSTR, &text)});
  // Call clears its argument copies: a VT_BYREF variant does not own what it points to.
  ASSERT_EQ(o.hr, S_OK);
  EXPECT_EQ(whole, 7);
  EXPECT_EQ(std::u16string(text), u"ab!");
  SysFreeString(text);
  Clear(o);

  // Script engines pass VT_BYREF|VT_VARIANT: the values come back converted to the declared types.
  VARIANT w, t;
  VariantInit(&w);
  t = Text(u"cd");
  o = Call(disp(), widget::kSplit, DISPATCH_METHOD, {Text(u"3.25"), Ref(VT_VARIANT, &w), Ref(VT_VARIANT, &t)});
  ASSERT_EQ(o.hr, S_OK);
  EXPECT_EQ(w.vt, VT_I4);
  EXPECT_EQ(w.lVal, 3);
  EXPECT_EQ(t.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(t.bstrVal), u"cd!");
  VariantClear(&t);
  Clear(o);

  // An [out] parameter needs a reference.
  o = Call(disp(), widget::kSplit, DISPATCH_METHOD, {R8(1), I4(0), Text(u"x")});
  EXPECT_EQ(o.hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(o.argErr, 1u);
  Clear(o);
  // A reference of another type is a mismatch too.
  SHORT small = 0;
  o = Call(disp(), widget::kSplit, DISPATCH_METHOD, {R8(1), Ref(VT_I2, &small), Ref(VT_BSTR, &text)});
  EXPECT_EQ(o.hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(o.argErr, 1u);
  Clear(o);
}

TEST_F(InvokeTest, ObjectPutByReferenceAndReturned) {
  widget::Widget other(info_.get());
  VARIANT peer;
  VariantInit(&peer);
  peer.vt = VT_DISPATCH;
  peer.pdispVal = static_cast<widget::IWidget*>(&other);
  // Call clears its argument copies, so hand it a reference of its own.
  other.AddRef();
  Outcome o = Call(disp(), widget::kPeer, DISPATCH_PROPERTYPUT, {peer});
  EXPECT_EQ(o.hr, DISP_E_MEMBERNOTFOUND);  // an object property is set with PUTREF
  Clear(o);
  EXPECT_EQ(other.refs(), 1u);

  other.AddRef();
  o = Call(disp(), widget::kPeer, DISPATCH_PROPERTYPUTREF, {peer});
  ASSERT_EQ(o.hr, S_OK);
  Clear(o);
  EXPECT_EQ(other.refs(), 2u);  // the widget keeps one

  o = Call(disp(), widget::kPeer, DISPATCH_PROPERTYGET, {});
  ASSERT_EQ(o.hr, S_OK);
  ASSERT_EQ(o.result.vt, VT_DISPATCH);  // IBase derives from IDispatch
  EXPECT_EQ(o.result.pdispVal, static_cast<IDispatch*>(static_cast<widget::IWidget*>(&other)));
  Clear(o);
  EXPECT_EQ(other.refs(), 2u);

  // Something that is not an IBase is refused before the call.
  VARIANT notObject = I4(1);
  o = Call(disp(), widget::kPeer, DISPATCH_PROPERTYPUTREF, {notObject});
  EXPECT_EQ(o.hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(o.argErr, 0u);
  Clear(o);
  object_->putref_Peer(nullptr);
  EXPECT_EQ(other.refs(), 1u);
}

TEST_F(InvokeTest, FailuresBecomeExceptions) {
  Outcome o = Call(disp(), widget::kFail, DISPATCH_METHOD, {I4(E_ACCESSDENIED)});
  EXPECT_EQ(o.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(o.excep.scode, E_ACCESSDENIED);
  EXPECT_EQ(std::u16string(o.excep.bstrSource ? o.excep.bstrSource : u""), u"Widget");
  EXPECT_EQ(std::u16string(o.excep.bstrDescription ? o.excep.bstrDescription : u""), u"it failed");
  EXPECT_EQ(std::u16string(o.excep.bstrHelpFile ? o.excep.bstrHelpFile : u""), u"widget.chm");
  EXPECT_EQ(o.excep.dwHelpContext, 42u);
  Clear(o);
  IErrorInfo* left = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);  // taken by Invoke

  // Without ISupportErrorInfo the error object is not the call's: only the code is reported.
  widget::Widget plain(info_.get(), false);
  o = Call(static_cast<widget::IWidget*>(&plain), widget::kFail, DISPATCH_METHOD, {I4(E_FAIL)});
  EXPECT_EQ(o.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(o.excep.scode, E_FAIL);
  EXPECT_EQ(o.excep.bstrDescription, nullptr);
  Clear(o);
  SetErrorInfo(0, nullptr);

  // With nowhere to put the exception the method's code comes back as it is.
  o = Call(disp(), widget::kFail, DISPATCH_METHOD, {I4(E_OUTOFMEMORY)}, {}, false);
  EXPECT_EQ(o.hr, E_OUTOFMEMORY);
  Clear(o);
  SetErrorInfo(0, nullptr);
}

TEST_F(InvokeTest, BadDispParams) {
  void* self = static_cast<widget::IWidget*>(object_.get());
  VARIANT result;
  VariantInit(&result);
  VARIANT arg = I4(1);
  DISPID name = 0;
  struct {
    const char* what;
    void* instance;
    DISPPARAMS dp;
    bool nullParams;
  } cases[] = {
      {"no instance", nullptr, {&arg, nullptr, 1, 0}, false},
      {"no DISPPARAMS", self, {}, true},
      {"arguments without rgvarg", self, {nullptr, nullptr, 1, 0}, false},
      {"more names than arguments", self, {&arg, &name, 1, 2}, false},
      {"names without rgdispidNamedArgs", self, {&arg, nullptr, 1, 1}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(info_->Invoke(c.instance, widget::kAdd, DISPATCH_METHOD, c.nullParams ? nullptr : &c.dp, &result,
                            nullptr, nullptr),
              E_INVALIDARG);
  }
  // A NULL result and argument-error pointer are fine.
  DISPPARAMS dp = {&arg, nullptr, 1, 0};
  EXPECT_EQ(info_->Invoke(self, widget::kAdd, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), S_OK);
}

// The members the interface inherits from IUnknown and IDispatch cannot be called late-bound: a
// Release by its DISPID would free the object under the caller.
TEST_F(InvokeTest, TheInheritedIUnknownAndIDispatchMembersAreNotCallable) {
  // QueryInterface, AddRef, Release, then IDispatch's four, as the standard OLE library numbers them.
  const MEMBERID inherited[] = {0x60000000, 0x60000001, 0x60000002, 0x60010000, 0x60010001, 0x60010002, 0x60010003};
  const ULONG refs = object_->refs();
  for (MEMBERID id : inherited) {
    SCOPED_TRACE(id);
    for (WORD flags : {WORD(DISPATCH_METHOD), WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET)}) {
      Outcome o = Call(disp(), id, flags, {});
      EXPECT_EQ(o.hr, DISP_E_MEMBERNOTFOUND);
      Clear(o);
    }
  }
  EXPECT_EQ(object_->refs(), refs);
}

TEST_F(InvokeTest, DispinterfaceMembersGoToTheObjectsIDispatch) {
  RefPtr<ITypeInfo> events;
  ASSERT_EQ(lib_->GetTypeInfo(widget::kTypeEvents, events.Receive()), S_OK);
  BSTR name = SysAllocString(u"ev");
  object_->put_Name(name);
  SysFreeString(name);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  // DISPID 1 of the dispinterface reaches the widget's own Invoke, which answers it as Name.
  ASSERT_EQ(events->Invoke(disp(), 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(AsText(result), u"ev");
  VariantClear(&result);
}

TEST_F(InvokeTest, ConcurrentFirstUseOfAFreshLibrary) {
  // The dispatch table is made on first use; many threads racing for it all get correct calls.
  std::u16string path = widget::WriteLibrary(dir_.path(), widget::MakeLibrary(), "fresh.tlb");
  RefPtr<ITypeLib> lib;
  RefPtr<ITypeInfo> info;
  ASSERT_EQ(LoadTypeLib(path.c_str(), lib.Receive()), S_OK);
  ASSERT_EQ(lib->GetTypeInfoOfGuid(widget::kIidWidget, info.Receive()), S_OK);
  widget::Widget w(info.get());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        VARIANT args[2] = {I4(i), I4(t)};  // Add(t, i)
        DISPPARAMS dp = {args, nullptr, 2, 0};
        VARIANT r;
        VariantInit(&r);
        HRESULT hr = info->Invoke(static_cast<widget::IWidget*>(&w), widget::kAdd, DISPATCH_METHOD, &dp, &r,
                                  nullptr, nullptr);
        if (hr != S_OK || r.vt != VT_I4 || r.lVal != t + i) ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A sink whose IDispatch answers through the dispinterface's own type info.
struct LoopingSink : public IDispatch {
  ITypeInfo* events;
  STDMETHOD(QueryInterface)(REFIID, void** ppv) override {
    *ppv = this;
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT* r, EXCEPINFO* e, UINT* a) override {
    return DispInvoke(this, events, id, flags, dp, r, e, a);
  }
};

TEST_F(InvokeTest, DispinterfaceLoopingBackIsRefused) {
  RefPtr<ITypeInfo> events;
  ASSERT_EQ(lib_->GetTypeInfo(widget::kTypeEvents, events.Receive()), S_OK);
  LoopingSink sink;
  sink.events = events.get();
  VARIANT what = Text(u"x");
  DISPPARAMS dp = {&what, nullptr, 1, 0};
  EXPECT_EQ(sink.Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  VariantClear(&what);
}

TEST_F(InvokeTest, RandomArgumentsNeverCrash) {
  // Wrong counts, wrong types, missing markers, NULL references and stray names against every
  // member: each call ends with an HRESULT and leaves nothing behind.
  std::mt19937 rng(99);
  widget::Widget other(info_.get());
  LONG number = 5;
  BSTR text = SysAllocString(u"t");
  VARIANT held = I4(3);
  auto randomArg = [&](VARIANT& v) {
    VariantInit(&v);
    switch (rng() % 13) {
      case 0: v = I4(LONG(rng() % 7) - 3); break;
      case 1: v = Text(rng() % 2 ? u"12" : u"abc"); break;
      case 2: v = R8(2.5); break;
      case 3: v = Bool(rng() % 2); break;
      case 4: v = Missing(); break;
      case 5: v.vt = VT_NULL; break;
      case 6: break;  // VT_EMPTY
      case 7:
        v.vt = VT_DISPATCH;
        v.pdispVal = rng() % 2 ? static_cast<widget::IWidget*>(&other) : nullptr;
        if (v.pdispVal) v.pdispVal->AddRef();
        break;
      case 8: v = Ref(VT_I4, rng() % 2 ? &number : nullptr); break;
      case 9: v = Ref(VT_BSTR, rng() % 2 ? &text : nullptr); break;
      case 10: v = Ref(VT_VARIANT, rng() % 2 ? &held : nullptr); break;
      case 11: v.vt = VT_ERROR; v.scode = E_FAIL; break;
      default: v.vt = VARTYPE(VT_I4 | VT_ARRAY); v.parray = nullptr; break;
    }
  };
  const DISPID ids[] = {widget::kName, widget::kAdd, widget::kDescribe, widget::kSplit, widget::kItem,
                        widget::kPeer, widget::kEcho, 0, -1};
  const DISPID namedIds[] = {0, 1, 2, 3, DISPID_PROPERTYPUT, -7, 100};
  for (int round = 0; round < 20000; ++round) {
    UINT cArgs = rng() % 6, cNamed = cArgs ? rng() % (cArgs + 1) : 0;
    VARIANT args[6];
    DISPID named[6];
    for (UINT i = 0; i < cArgs; ++i) randomArg(args[i]);
    for (UINT i = 0; i < cNamed; ++i) named[i] = namedIds[rng() % 7];
    DISPPARAMS dp = {cArgs ? args : nullptr, cNamed ? named : nullptr, cArgs, cNamed};
    WORD flags = WORD(1u << (rng() % 4)) | WORD(rng() % 3 == 0 ? DISPATCH_PROPERTYGET : 0);
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO ei = {};
    UINT argErr = kNoArgErr;
    HRESULT hr = disp()->Invoke(ids[rng() % 9], IID_NULL, 0, flags, &dp, &result, &ei, &argErr);
    if (FAILED(hr) && argErr != kNoArgErr) {
      ASSERT_LT(argErr, cArgs) << std::hex << hr;
    }
    VariantClear(&result);
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrHelpFile);
    for (UINT i = 0; i < cArgs; ++i) VariantClear(&args[i]);
  }
  // Values written back through references are still well-formed.
  EXPECT_TRUE(held.vt == VT_I4 || held.vt == VT_BSTR || held.vt == VT_EMPTY) << held.vt;
  VariantClear(&held);
  SysFreeString(text);
  object_->putref_Peer(nullptr);
  EXPECT_EQ(other.refs(), 1u);
}

TEST_F(InvokeTest, GetIDsOfNamesIgnoresCase) {
  struct Row {
    std::vector<const char16_t*> names;
    HRESULT hr;
    std::vector<DISPID> ids;
  } rows[] = {
      {{u"add"}, S_OK, {widget::kAdd}},
      {{u"ADD", u"B", u"a"}, S_OK, {widget::kAdd, 1, 0}},
      {{u"name"}, S_OK, {widget::kName}},  // inherited from IBase
      {{u"Item", u"INDEX"}, S_OK, {widget::kItem, 0}},
      {{u"Nope"}, DISP_E_UNKNOWNNAME, {MEMBERID_NIL}},
      {{u"Add", u"zzz", u"b"}, DISP_E_UNKNOWNNAME, {widget::kAdd, MEMBERID_NIL, 1}},
      {{u"QueryInterface"}, DISP_E_UNKNOWNNAME, {MEMBERID_NIL}},  // restricted
      {{u"Red"}, DISP_E_UNKNOWNNAME, {MEMBERID_NIL}},             // another type's member
  };
  for (const Row& r : rows) {
    std::vector<LPOLESTR> names;
    for (const char16_t* n : r.names) names.push_back(const_cast<LPOLESTR>(n));
    std::vector<DISPID> ids(names.size(), 12345);
    EXPECT_EQ(disp()->GetIDsOfNames(IID_NULL, names.data(), UINT(names.size()), 0, ids.data()), r.hr) << names[0];
    EXPECT_EQ(ids, r.ids) << names[0];
  }
  DISPID id;
  EXPECT_EQ(info_->GetIDsOfNames(nullptr, 1, &id), E_INVALIDARG);
}

// Plain functions for DispCallFunc.
double Mix(int8_t a, int16_t b, LONG c, LONGLONG d, float e, double f, BSTR g) {
  return a + b + c + double(d) + e + f + (g ? SysStringLen(g) : 0);
}
VARIANT_BOOL Negate(VARIANT_BOOL b) { return b ? VARIANT_FALSE : VARIANT_TRUE; }
LONG VariantKind(VARIANT v) { return v.vt * 1000 + v.lVal; }

TEST(DispCallFunc, CallsFunctionsAndVtables) {
  VARIANT a, b, c, d, e, f, g;
  for (VARIANT* v : {&a, &b, &c, &d, &e, &f, &g}) VariantInit(v);
  a.vt = VT_I1, a.cVal = -1;
  b.vt = VT_I2, b.iVal = 300;
  c.vt = VT_I4, c.lVal = 70000;
  d.vt = VT_I8, d.llVal = 1LL << 40;
  e.vt = VT_R4, e.fltVal = 0.5f;
  f.vt = VT_R8, f.dblVal = 0.25;
  g = Text(u"four");
  VARTYPE types[] = {VT_I1, VT_I2, VT_I4, VT_I8, VT_R4, VT_R8, VT_BSTR};
  VARIANTARG* args[] = {&a, &b, &c, &d, &e, &f, &g};
  VARIANT r;
  VariantInit(&r);
  ASSERT_EQ(DispCallFunc(nullptr, reinterpret_cast<ULONG_PTR>(&Mix), CC_STDCALL, VT_R8, 7, types, args, &r), S_OK);
  EXPECT_EQ(r.vt, VT_R8);
  EXPECT_DOUBLE_EQ(r.dblVal, -1 + 300 + 70000 + double(1LL << 40) + 0.5 + 0.25 + 4);
  VariantClear(&g);

  VARIANT t = Bool(true);
  VARTYPE boolType = VT_BOOL;
  VARIANTARG* boolArg = &t;
  ASSERT_EQ(DispCallFunc(nullptr, reinterpret_cast<ULONG_PTR>(&Negate), CC_STDCALL, VT_BOOL, 1, &boolType, &boolArg, &r),
            S_OK);
  EXPECT_EQ(r.vt, VT_BOOL);
  EXPECT_EQ(r.boolVal, VARIANT_FALSE);

  VARIANT inner = I4(7);
  VARTYPE variantType = VT_VARIANT;
  VARIANTARG* variantArg = &inner;
  ASSERT_EQ(DispCallFunc(nullptr, reinterpret_cast<ULONG_PTR>(&VariantKind), CC_CDECL, VT_I4, 1, &variantType,
                         &variantArg, &r),
            S_OK);
  EXPECT_EQ(r.lVal, VT_I4 * 1000 + 7);

  // A vtable slot: IWidget::Add is slot 9.
  widget::Widget w(nullptr);
  LONG sum = 0;
  VARIANT x = I4(20), y = I4(22), out = Ref(VT_I4, &sum);
  VARTYPE addTypes[] = {VT_I4, VT_I4, VT_I4 | VT_BYREF};
  VARIANTARG* addArgs[] = {&x, &y, &out};
  ASSERT_EQ(DispCallFunc(static_cast<widget::IWidget*>(&w), 9 * sizeof(void*), CC_STDCALL, VT_HRESULT, 3, addTypes,
                         addArgs, &r),
            S_OK);
  EXPECT_EQ(r.lVal, S_OK);
  EXPECT_EQ(sum, 42);

  EXPECT_EQ(DispCallFunc(nullptr, reinterpret_cast<ULONG_PTR>(&Negate), CC_MPWPASCAL, VT_BOOL, 1, &boolType,
                         &boolArg, &r),
            DISP_E_BADCALLEE);
  EXPECT_EQ(DispCallFunc(nullptr, 0, CC_STDCALL, VT_EMPTY, 0, nullptr, nullptr, &r), E_INVALIDARG);
}

TEST(DispGetParam, PositionalAndNamed) {
  VARIANT args[3] = {I4(30), Text(u"20"), I4(10)};  // named id 5 = 30; positional 0 = 10, 1 = "20"
  DISPID names[] = {5};
  DISPPARAMS dp = {args, names, 3, 1};
  VARIANT v;
  UINT err = kNoArgErr;
  ASSERT_EQ(DispGetParam(&dp, 1, VT_I4, &v, &err), S_OK);
  EXPECT_EQ(v.lVal, 20);
  ASSERT_EQ(DispGetParam(&dp, 5, VT_I4, &v, &err), S_OK);
  EXPECT_EQ(v.lVal, 30);
  EXPECT_EQ(DispGetParam(&dp, 2, VT_I4, &v, &err), DISP_E_PARAMNOTFOUND);
  VARIANT bad[1] = {Text(u"x")};
  DISPPARAMS one = {bad, nullptr, 1, 0};
  EXPECT_EQ(DispGetParam(&one, 0, VT_I4, &v, &err), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(err, 0u);
  VariantClear(&args[1]);
  VariantClear(&bad[0]);
}

}  // namespace
