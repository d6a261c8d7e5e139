// The in-memory description of a type library and its binary form.
//
// One description serves three readers: the type-library objects (ITypeLib, ITypeInfo and dispatch
// through them), the interface-definition compiler that writes it, and the COM runtime's proxies,
// which marshal a call from the description of its interface (a module's proxy table carries the
// same binary form for every `object` interface it marshals).
#pragma once

#include <platform/base.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::tlb {

// TYPEKIND values.
enum class TypeKind : uint8_t { Enum = 0, Record = 1, Module = 2, Interface = 3, Dispatch = 4, CoClass = 5, Alias = 6, Union = 7 };

// A type: a VARTYPE, and for VT_PTR / VT_SAFEARRAY the type it points to or holds, for
// VT_USERDEFINED the referenced type (an HREFTYPE: see TypeLib::imports).
struct TypeDesc {
  VARTYPE vt = VT_EMPTY;
  std::shared_ptr<TypeDesc> inner;  // VT_PTR, VT_SAFEARRAY
  HREFTYPE href = 0;                // VT_USERDEFINED
};

// Types for descriptions built in code (the built-in library, the compiler, test fixtures).
inline TypeDesc Scalar(VARTYPE vt) {
  TypeDesc t;
  t.vt = vt;
  return t;
}
// VT_PTR or VT_SAFEARRAY of inner.
inline TypeDesc Wrap(VARTYPE vt, TypeDesc inner) {
  TypeDesc t;
  t.vt = vt;
  t.inner = std::make_shared<TypeDesc>(std::move(inner));
  return t;
}
inline TypeDesc PointerTo(TypeDesc inner) { return Wrap(VT_PTR, std::move(inner)); }
inline TypeDesc UserDefined(HREFTYPE href) {
  TypeDesc t;
  t.vt = VT_USERDEFINED;
  t.href = href;
  return t;
}

// A constant: a parameter's default value or an enumeration constant. Only the automation
// scalar types and BSTR occur.
struct Constant {
  VARTYPE vt = VT_EMPTY;  // VT_EMPTY: none
  int64_t i = 0;          // integral types, VT_BOOL, VT_ERROR, VT_CY (its int64)
  double r = 0;           // VT_R4, VT_R8, VT_DATE
  std::u16string s;       // VT_BSTR
};

struct Param {
  std::u16string name;
  TypeDesc type;
  USHORT flags = 0;  // PARAMFLAG_*; PARAMFLAG_FHASDEFAULT when defaultValue is set
  Constant defaultValue;
};

inline Param MakeParam(std::u16string name, TypeDesc type, USHORT flags) {
  Param p;
  p.name = std::move(name);
  p.type = std::move(type);
  p.flags = flags;
  return p;
}

struct Func {
  MEMBERID memid = 0;
  std::u16string name;
  std::u16string helpString;
  int32_t invkind = 1;  // INVOKE_FUNC 1, INVOKE_PROPERTYGET 2, INVOKE_PROPERTYPUT 4, INVOKE_PROPERTYPUTREF 8
  int32_t funckind = 1;  // FUNC_PUREVIRTUAL 1 (vtable), FUNC_DISPATCH 4 (dispinterface member)
  int32_t callconv = 4;  // CC_STDCALL
  int16_t vtableSlot = -1;  // slot index in the vtable (oVft is slot * sizeof(void*)); -1 for dispatch-only
  USHORT funcFlags = 0;     // FUNCFLAG_*
  TypeDesc result;          // VT_HRESULT for an interface method; for dispatch members the retval type
  std::vector<Param> params;
  int16_t optionalCount = 0;  // cParamsOpt: trailing VARIANT parameters marked [optional] without default
};

struct Var {
  MEMBERID memid = 0;
  std::u16string name;
  std::u16string helpString;
  int32_t varkind = 2;  // VAR_PERINSTANCE 0, VAR_STATIC 1, VAR_CONST 2, VAR_DISPATCH 3
  USHORT varFlags = 0;
  TypeDesc type;
  Constant value;  // VAR_CONST
};

struct ImplType {
  HREFTYPE href = 0;
  int32_t flags = 0;  // IMPLTYPEFLAG_FDEFAULT 1, _FSOURCE 2, _FRESTRICTED 4
};

struct TypeInfo {
  TypeKind kind = TypeKind::Interface;
  std::u16string name;
  std::u16string helpString;
  GUID guid = {};
  WORD majorVersion = 0;
  WORD minorVersion = 0;
  WORD typeFlags = 0;           // TYPEFLAG_*
  uint16_t vtableSlots = 0;     // cbSizeVft / sizeof(void*): every slot, inherited ones included
  std::vector<ImplType> impls;  // base interface (interface, dispinterface) or the coclass's interfaces
  std::vector<Func> funcs;      // this type's own members, in slot order
  std::vector<Var> vars;
  TypeDesc aliased;             // TypeKind::Alias
};

// The standard OLE library (stdole 2.0), where IUnknown and IDispatch are imported from.
inline constexpr GUID kLibidStdOle = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A type that lives in another library (IUnknown and IDispatch from the standard OLE library, for
// example): HREFTYPEs with the high bit set index this table.
struct ImportRef {
  GUID libid = {};
  WORD majorVersion = 0;
  WORD minorVersion = 0;
  GUID guid = {};  // the referenced type's GUID
  std::u16string name;
};

constexpr HREFTYPE kImportBit = 0x80000000u;
inline bool IsImport(HREFTYPE h) { return (h & kImportBit) != 0; }
inline HREFTYPE LocalRef(uint32_t index) { return index; }
inline HREFTYPE ImportRefOf(uint32_t index) { return kImportBit | index; }
inline uint32_t RefIndex(HREFTYPE h) { return h & ~kImportBit; }

struct TypeLib {
  GUID libid = {};
  std::u16string name;
  std::u16string helpString;
  std::u16string helpFile;
  LCID lcid = 0;
  WORD majorVersion = 0;
  WORD minorVersion = 0;
  WORD libFlags = 0;  // LIBFLAG_*
  int32_t syskind = 3;  // SYS_WIN64
  std::vector<TypeInfo> types;
  std::vector<ImportRef> imports;
};

// The binary form. Deserialize rejects corrupt or truncated data with a TYPE_E_* code and never
// reads outside [data, data + size).
PLATFORM_API std::vector<uint8_t> Serialize(const TypeLib& lib);
PLATFORM_API HRESULT Deserialize(const void* data, size_t size, TypeLib& out);

}  // namespace platform::tlb
