// ITestCalls described in code, for the test server's proxy table and the type-library tests.
#pragma once

#include <vector>

#include "test_interfaces.h"
#include "typelib/typelib_data.h"

namespace com_test {

// ITestCalls as a type library describes it; typeFlags 0x100 (TYPEFLAG_FOLEAUTOMATION) lets the
// type library's registration claim it for the universal marshaler.
inline platform::tlb::TypeLib TestCallsLibrary(WORD typeFlags) {
  using namespace platform::tlb;
  // Bit flags for a parameter's direction; an [in, out] parameter combines them to 3.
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
  // Must stay the first import, since ImportRefOf(0) below refers to it by index.
  lib.imports.push_back(unknown);

  TypeInfo ti;
  ti.kind = TypeKind::Interface;
  ti.name = u"ITestCalls";
  ti.guid = IID_ITestCalls;
  // Three inherited slots plus six methods; a new method needs this raised.
  ti.vtableSlots = 9;
  ti.typeFlags = typeFlags;
  ti.impls.push_back(ImplType{ImportRefOf(0), 0});
  // Refers to type 0 of this library, which is ITestCalls itself because ti is the only type
  // added.
  auto self = [] { return UserDefined(LocalRef(0)); };
  auto method = [&](const char16_t* name, std::vector<Param> params) {
    Func f;
    // Id and slot come from the number of functions added so far: ThreadId gets 0x60010000 and
    // slot 3, Variants gets 0x60010005 and slot 8. The calls below must therefore follow the
    // declaration order of ITestCalls.
    f.memid = static_cast<MEMBERID>(0x60010000 + ti.funcs.size());
    f.name = name;
    f.vtableSlot = static_cast<int16_t>(3 + ti.funcs.size());
    f.result = Scalar(VT_HRESULT);
    f.params = std::move(params);
    ti.funcs.push_back(std::move(f));
  };
  method(u"ThreadId", {MakeParam(u"out", PointerTo(Scalar(VT_I4)), out)});
  method(u"CallBack",
         {MakeParam(u"other", PointerTo(self()), in), MakeParam(u"out", PointerTo(Scalar(VT_I4)), out)});
  method(u"Mix", {MakeParam(u"a", Scalar(VT_R8), in), MakeParam(u"b", Scalar(VT_I4), in),
                  MakeParam(u"out", PointerTo(Scalar(VT_R8)), out)});
  // Two pointer levels, as an interface pointer is written through the parameter; CallBack's
  // incoming one has a single level.
  method(u"MakeChild", {MakeParam(u"out", PointerTo(PointerTo(self())), out)});
  method(u"CreatedOn", {MakeParam(u"out", PointerTo(Scalar(VT_I4)), out)});
  method(u"Variants", {MakeParam(u"byValue", Scalar(VT_VARIANT), in),
                       MakeParam(u"inOut", PointerTo(Scalar(VT_VARIANT)), in | out),
                       MakeParam(u"threadOfValue", PointerTo(Scalar(VT_I4)), out)});
  // Empties ti, which the method lambda refers to, so it comes after the last method.
  lib.types.push_back(std::move(ti));
  return lib;
}

}  // namespace com_test
