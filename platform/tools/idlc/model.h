// What the parser makes of an input file: its definitions, in the order they appear.
#pragma once

#include <platform/base.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace idlc {

struct Literal {
  enum Kind { Int, Float, String } kind = Int;
  int64_t i = 0;
  double r = 0;
  std::string s;
};

// Every attribute the language subset knows; each declaration accepts only some of them.
struct Attributes {
  int line = 0;
  std::vector<std::string> names;  // as written, to check which are allowed where
  std::optional<GUID> uuid;
  WORD major = 0, minor = 0;
  bool hasVersion = false;
  std::optional<std::string> helpstring;
  std::optional<uint32_t> lcid;  // library locale; a bare [lcid] on a parameter sets only `names`
  std::optional<int32_t> id;
  std::optional<Literal> defaultValue;

  bool Has(const char* name) const;
};

struct BaseType;
struct Interface;
struct Enum;

// A type as written: a base type, an enumeration, an interface, or SAFEARRAY(T), and pointers.
struct TypeRef {
  enum Kind { Base, EnumType, InterfaceType, SafeArray } kind = Base;
  const BaseType* base = nullptr;
  Enum* enumType = nullptr;
  Interface* iface = nullptr;
  std::shared_ptr<TypeRef> element;  // SafeArray
  int pointers = 0;
  bool isConst = false;
  int line = 0;
};

struct Param {
  Attributes attrs;
  TypeRef type;
  std::string name;
  int line = 0;
};

struct Method {
  Attributes attrs;
  TypeRef result;
  std::string name;
  std::vector<Param> params;
  int line = 0;
};

// A property of a dispinterface's `properties:` section.
struct Property {
  Attributes attrs;
  TypeRef type;
  std::string name;
  int line = 0;
};

struct Interface {
  std::string name;
  Attributes attrs;
  bool dispinterface = false;
  bool defined = false;
  int line = 0;  // where it was first named
  // Built-in platform interfaces: known by name, IID and slot count, never redeclared.
  bool builtin = false;
  int builtinSlots = 0;
  GUID iid = {};
  Interface* base = nullptr;
  std::vector<Method> methods;
  std::vector<Property> properties;

  int Slots() const { return builtin ? builtinSlots : (dispinterface ? 7 : base->Slots() + int(methods.size())); }
  // Nesting level in the inheritance chain: IUnknown 0, IDispatch 1, an interface on IDispatch 2.
  int Level() const { return base ? base->Level() + 1 : (dispinterface ? 2 : 0); }
  bool DerivesFrom(const char* name) const {
    for (const Interface* i = this; i; i = i->base)
      if (i->name == name) return true;
    return false;
  }
  bool IsObject() const { return attrs.Has("object") || attrs.Has("dual"); }
  bool IsDual() const { return attrs.Has("dual"); }
};

struct EnumConstant {
  Attributes attrs;
  std::string name;
  int32_t value = 0;
  int line = 0;
};

struct Enum {
  std::string name;
  std::string tag;  // the C tag when it differs from the typedef name
  Attributes attrs;
  std::vector<EnumConstant> constants;
  int line = 0;
};

struct CoClassItem {
  Attributes attrs;
  Interface* iface = nullptr;
  int line = 0;
};

struct CoClass {
  std::string name;
  Attributes attrs;
  std::vector<CoClassItem> items;
  int line = 0;
};

// One entry of a file or a library block, in order of appearance.
struct Item {
  enum Kind { InterfaceDef, InterfaceRef, EnumDef, CoClassDef, LibraryDef, CppQuote } kind;
  Interface* iface = nullptr;
  Enum* enumType = nullptr;
  CoClass* coclass = nullptr;
  std::string text;  // CppQuote
  int line = 0;
};

struct Library {
  std::string name;
  Attributes attrs;
  std::vector<Item> items;
  int line = 0;
};

struct Module {
  std::deque<Interface> interfaces;  // deque: pointers into it stay valid
  std::deque<Enum> enums;
  std::deque<CoClass> coclasses;
  std::optional<Library> library;
  std::vector<Item> items;  // the whole file in order, the library's definitions included
  int lastLine = 1;
};

}  // namespace idlc
