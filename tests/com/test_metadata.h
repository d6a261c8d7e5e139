// ITestCalls described in code, for the test server's proxy table and the type-library tests.
#pragma once

#include <memory>
#include <vector>

#include "test_interfaces.h"
#include "typelib/typelib_data.h"

namespace com_test {

inline platform::tlb::TypeDesc Ptr(platform::tlb::TypeDesc inner) {
  platform::tlb::TypeDesc t;
  t.vt = VT_PTR;
  t.inner = std::make_shared<platform::tlb::TypeDesc>(std::move(inner));
  return t;
}
inline platform::tlb::TypeDesc Scalar(VARTYPE vt) {
  platform::tlb::TypeDesc t;
  t.vt = vt;
  return t;
}
inline platform::tlb::TypeDesc Self() {
  platform::tlb::TypeDesc t;
  t.vt = VT_USERDEFINED;
  t.href = platform::tlb::LocalRef(0);
  return t;
}
inline platform::tlb::Param Arg(const char16_t* name, platform::tlb::TypeDesc type, USHORT flags) {
  platform::tlb::Param p;
  p.name = name;
  p.type = std::move(type);
  p.flags = flags;
  return p;
}

// ITestCalls as a type library describes it; typeFlags 0x100 (TYPEFLAG_FOLEAUTOMATION) lets the
// type library's registration claim it for the universal marshaler.
inline platform::tlb::TypeLib TestCallsLibrary(WORD typeFlags) {
  using namespace platform::tlb;
  constexpr USHORT in = 1, out = 2;
  TypeLib lib;
  lib.libid = {0x5B1E7C20, 0x4A11, 0x4C0D, {0x9A, 0x51, 0x2F, 0x60, 0x11, 0x7E, 0x3C, 0xFF}};
  lib.name = u"TestServer";
  lib.majorVersion = 1;
  ImportRef unknown;
  unknown.libid = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  unknown.majorVersion = 2;
  unknown.guid = IID_IUnknown;
  unknown.name = u"IUnknown";
  lib.imports.push_back(unknown);

  TypeInfo ti;
  ti.kind = TypeKind::Interface;
  ti.name = u"ITestCalls";
  ti.guid = IID_ITestCalls;
  ti.vtableSlots = 9;
  ti.typeFlags = typeFlags;
  ti.impls.push_back(ImplType{ImportRefOf(0), 0});
  auto method = [&](const char16_t* name, std::vector<Param> params) {
    Func f;
    f.memid = static_cast<MEMBERID>(0x60010000 + ti.funcs.size());
    f.name = name;
    f.vtableSlot = static_cast<int16_t>(3 + ti.funcs.size());
    f.result = Scalar(VT_HRESULT);
    f.params = std::move(params);
    ti.funcs.push_back(std::move(f));
  };
  method(u"ThreadId", {Arg(u"out", Ptr(Scalar(VT_I4)), out)});
  method(u"CallBack", {Arg(u"other", Ptr(Self()), in), Arg(u"out", Ptr(Scalar(VT_I4)), out)});
  method(u"Mix", {Arg(u"a", Scalar(VT_R8), in), Arg(u"b", Scalar(VT_I4), in), Arg(u"out", Ptr(Scalar(VT_R8)), out)});
  method(u"MakeChild", {Arg(u"out", Ptr(Ptr(Self())), out)});
  method(u"CreatedOn", {Arg(u"out", Ptr(Scalar(VT_I4)), out)});
  method(u"Variants", {Arg(u"byValue", Scalar(VT_VARIANT), in), Arg(u"inOut", Ptr(Scalar(VT_VARIANT)), in | out),
                       Arg(u"threadOfValue", Ptr(Scalar(VT_I4)), out)});
  lib.types.push_back(std::move(ti));
  return lib;
}


}  // namespace com_test
