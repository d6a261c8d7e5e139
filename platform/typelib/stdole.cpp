// The standard OLE library (stdole 2.0), described in code so that libraries importing IUnknown
// and IDispatch from it resolve without any file or registry entry.
#include <platform/com.h>

#include "typelib/type_lib.h"

namespace platform::typelib {

namespace {

using tlb::MakeParam;
using tlb::PointerTo;
using tlb::Scalar;
using tlb::UserDefined;

// Builds the standard library as an in-memory description and wraps it once in a TypeLibImpl.
// MakeStdOle assembles the types from small helpers, and StdOleLib hands out the one shared
// instance, which FindRegisteredLib returns for major version 2. Types refer to each other by
// their position in lib.types, so the order in which they are added is part of the description.
tlb::Param In(const char16_t* name, tlb::TypeDesc type) { return MakeParam(name, std::move(type), PARAMFLAG_FIN); }
tlb::Param Out(const char16_t* name, tlb::TypeDesc type) { return MakeParam(name, std::move(type), PARAMFLAG_FOUT); }

// Fields not set here, such as the calling convention and invoke kind, keep the defaults of
// tlb::Func.
tlb::Func Method(MEMBERID memid, const char16_t* name, int slot, tlb::TypeDesc result,
                 std::vector<tlb::Param> params) {
  tlb::Func f;
  f.memid = memid;
  f.name = name;
  f.vtableSlot = int16_t(slot);
  f.funcFlags = FUNCFLAG_FRESTRICTED;
  f.result = std::move(result);
  f.params = std::move(params);
  return f;
}

// slots counts the whole vtable including inherited entries, so IDispatch passes 7 for 3 inherited
// and 4 of its own. A negative base marks a root interface.
tlb::TypeInfo Interface(const char16_t* name, const GUID& iid, int slots, std::vector<tlb::Func> funcs,
                        int base) {
  tlb::TypeInfo t;
  t.kind = tlb::TypeKind::Interface;
  t.name = name;
  t.guid = iid;
  t.typeFlags = TYPEFLAG_FHIDDEN;
  t.vtableSlots = uint16_t(slots);
  if (base >= 0) t.impls.push_back({tlb::LocalRef(uint32_t(base)), 0});
  t.funcs = std::move(funcs);
  return t;
}

tlb::TypeLib MakeStdOle() {
  // These values are indexes into lib.types. The push_back calls below must follow the same order,
  // or references would name the wrong type.
  enum : uint32_t { kGuid, kUnknown, kDispatch, kEnumVariant };
  tlb::TypeLib lib;
  lib.libid = kLibidStdOle;
  lib.name = u"stdole";
  lib.helpString = u"OLE Automation";
  lib.majorVersion = 2;
  lib.minorVersion = 0;
  lib.lcid = 0;

  // Serves only as a named target for the riid pointers; no fields are described.
  tlb::TypeInfo guid;
  guid.kind = tlb::TypeKind::Record;
  guid.name = u"GUID";
  guid.typeFlags = TYPEFLAG_FHIDDEN;
  lib.types.push_back(guid);

  tlb::TypeDesc hr = Scalar(VT_HRESULT);
  tlb::TypeDesc refGuid = PointerTo(UserDefined(kGuid));
  tlb::TypeDesc ppv = PointerTo(PointerTo(Scalar(VT_VOID)));
  // Takes vtable slots 0 to 2, which is why the derived interfaces start at slot 3.
  lib.types.push_back(Interface(u"IUnknown", IID_IUnknown, 3,
                                {Method(0x60000000, u"QueryInterface", 0, hr,
                                        {In(u"riid", refGuid), Out(u"ppvObj", ppv)}),
                                 Method(0x60000001, u"AddRef", 1, Scalar(VT_UI4), {}),
                                 Method(0x60000002, u"Release", 2, Scalar(VT_UI4), {})},
                                -1));
  // The member ids use a different block from IUnknown's (0x6001xxxx against 0x6000xxxx).
  // FindMember looks at a type's own members first, so a reused id would hide the inherited
  // method.
  lib.types.push_back(Interface(
      u"IDispatch", IID_IDispatch, 7,
      {Method(0x60010000, u"GetTypeInfoCount", 3, hr, {Out(u"pctinfo", PointerTo(Scalar(VT_UINT)))}),
       Method(0x60010001, u"GetTypeInfo", 4, hr,
              {In(u"itinfo", Scalar(VT_UINT)), In(u"lcid", Scalar(VT_UI4)), Out(u"pptinfo", ppv)}),
       Method(0x60010002, u"GetIDsOfNames", 5, hr,
              {In(u"riid", refGuid), In(u"rgszNames", PointerTo(PointerTo(Scalar(VT_I1)))),
               In(u"cNames", Scalar(VT_UINT)), In(u"lcid", Scalar(VT_UI4)),
               Out(u"rgdispid", PointerTo(Scalar(VT_I4)))}),
       Method(0x60010003, u"Invoke", 6, hr,
              {In(u"dispidMember", Scalar(VT_I4)), In(u"riid", refGuid), In(u"lcid", Scalar(VT_UI4)),
               In(u"wFlags", Scalar(VT_UI2)), In(u"pdispparams", PointerTo(Scalar(VT_VOID))),
               Out(u"pvarResult", PointerTo(Scalar(VT_VARIANT))), Out(u"pexcepinfo", PointerTo(Scalar(VT_VOID))),
               Out(u"puArgErr", PointerTo(Scalar(VT_UINT)))})},
      kUnknown));
  // Clone refers to the type being added here: three entries precede it, so its index is 3, equal
  // to kEnumVariant.
  lib.types.push_back(Interface(
      u"IEnumVARIANT", IID_IEnumVARIANT, 7,
      {Method(0x60020000, u"Next", 3, hr,
              {In(u"celt", Scalar(VT_UI4)), In(u"rgvar", PointerTo(Scalar(VT_VARIANT))),
               Out(u"pceltFetched", PointerTo(Scalar(VT_UI4)))}),
       Method(0x60020001, u"Skip", 4, hr, {In(u"celt", Scalar(VT_UI4))}),
       Method(0x60020002, u"Reset", 5, hr, {}),
       Method(0x60020003, u"Clone", 6, hr, {Out(u"ppenum", PointerTo(PointerTo(UserDefined(kEnumVariant))))})},
      kUnknown));
  return lib;
}

}  // namespace

// Racing first callers still get one library, because a local static is initialized once. The
// returned pointer carries no added reference for the caller.
TypeLibImpl* StdOleLib() {
  // Never released: libraries of any lifetime import from it, up to process exit.
  static TypeLibImpl* const lib = TypeLibImpl::Create(MakeStdOle()).Detach();
  return lib;
}

}  // namespace platform::typelib
