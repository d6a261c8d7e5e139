/*
 * Turns a parsed Module into type library models, one for the library block and one for the
 * interfaces to be marshalled. Both entry points drive a Builder, whose Ensure methods give a
 * definition an index on first use, build its TypeInfo and return a reference. Describing a
 * member's type calls Ensure again, so whatever a definition refers to is pulled in recursively,
 * and reserving the index ahead of the content lets types refer to each other in a circle.
 * Built-in interfaces become import records instead. The code relies on the parser's checks, such
 * as a uuid on each interface and coclass.
 */
#include "typelib_builder.h"

#include <cmath>
#include <map>

#include "base_types.h"
#include "builtin_interfaces.h"
#include "diagnostics.h"
#include "nls/utf8.h"

namespace idlc {

namespace tlb = platform::tlb;

namespace {

// The SDK's flag values, kept here so idlc depends on no runtime header for them.
constexpr WORD kTypeFlagCanCreate = 0x2;
constexpr WORD kTypeFlagHidden = 0x10;
constexpr WORD kTypeFlagDual = 0x40;
constexpr WORD kTypeFlagNonExtensible = 0x80;
constexpr WORD kTypeFlagOleAutomation = 0x100;
constexpr WORD kTypeFlagRestricted = 0x200;
constexpr WORD kTypeFlagDispatchable = 0x1000;
// Type, function, variable and library flags are separate sets. Hidden is 0x40 for both functions
// and variables, but restricted is 0x1 for one and 0x80 for the other, so the constants cannot be
// swapped.
constexpr USHORT kFuncFlagRestricted = 0x1;
constexpr USHORT kFuncFlagHidden = 0x40;
constexpr USHORT kVarFlagRestricted = 0x80;
constexpr USHORT kVarFlagHidden = 0x40;
constexpr USHORT kParamIn = 0x1, kParamOut = 0x2, kParamLcid = 0x4, kParamRetval = 0x8, kParamOpt = 0x10,
                 kParamHasDefault = 0x20;
constexpr int32_t kImplDefault = 0x1, kImplSource = 0x2, kImplRestricted = 0x4;
constexpr WORD kLibFlagRestricted = 0x1, kLibFlagHidden = 0x4, kLibFlagHasDiskImage = 0x8;
constexpr int32_t kInvokeFunc = 1, kInvokeGet = 2, kInvokePut = 4, kInvokePutRef = 8;
constexpr int32_t kFuncPureVirtual = 1, kFuncDispatch = 4;
constexpr int32_t kVarConst = 2, kVarDispatch = 3;

// line serves only the error message; callers pass 0 for a name that has no place in the input.
std::u16string Wide(const std::string& s, int line) {
  std::u16string w;
  if (!platform::nls::ToUtf16Strict(s, w)) throw CompileError(line, "string is not valid UTF-8");
  return w;
}
std::u16string Help(const Attributes& a) { return a.helpstring ? Wide(*a.helpstring, a.line) : std::u16string(); }

using tlb::Scalar;
using tlb::UserDefined;
using tlb::Wrap;

class Builder {
 public:
  // `dispatch` is IDispatch when the input imported it: the base of every dispinterface.
  Builder(bool skipLocalMethods, const Interface* dispatch) : skipLocal_(skipLocalMethods), dispatch_(dispatch) {}

  tlb::TypeLib lib;

  // Gives the type an index when it has none yet and fills it.
  HREFTYPE Ensure(const Interface& i, int line) {
    if (i.builtin) return Import(i);
    // An index counts as present from Reserve on, even while Fill is still running. A method of IA
    // that takes IA* therefore gets a reference to the unfinished entry, and the recursion ends.
    if (auto it = index_.find(&i); it != index_.end()) return tlb::LocalRef(it->second);
    // A forward declaration without a body is tolerated until something needs the type; line is
    // the place of that use, not of the declaration.
    if (!i.defined) throw CompileError(line, "interface '" + i.name + "' is declared but never defined");
    uint32_t idx = Reserve(&i);
    Fill(idx, i);
    return tlb::LocalRef(idx);
  }
  HREFTYPE Ensure(const Enum& e) {
    if (auto it = index_.find(&e); it != index_.end()) return tlb::LocalRef(it->second);
    uint32_t idx = Reserve(&e);
    Fill(idx, e);
    return tlb::LocalRef(idx);
  }
  HREFTYPE Ensure(const CoClass& c) {
    if (auto it = index_.find(&c); it != index_.end()) return tlb::LocalRef(it->second);
    uint32_t idx = Reserve(&c);
    Fill(idx, c);
    return tlb::LocalRef(idx);
  }
  // The key is the address of the definition in the Module, which must stay in place while the
  // builder runs. An empty TypeInfo holds the index until Fill replaces it.
  uint32_t Reserve(const void* def) {
    uint32_t idx = uint32_t(lib.types.size());
    lib.types.emplace_back();
    index_[def] = idx;
    return idx;
  }
  void Fill(uint32_t idx, const Interface& i) {
    // Built as a local and stored by index at the end, because describing the members can append
    // further types to lib.types, and a reference to the element might not survive that.
    tlb::TypeInfo t = i.dispinterface ? Dispinterface(i) : VtableInterface(i);
    lib.types[idx] = std::move(t);
  }

 private:
  HREFTYPE Import(const Interface& i) {
    // Each built-in interface gets one import record, made at its first use and shared by later
    // ones.
    if (auto it = imports_.find(&i); it != imports_.end()) return tlb::ImportRefOf(it->second);
    tlb::ImportRef r;
    r.libid = tlb::kLibidStdOle;
    r.majorVersion = kStdOleMajor;
    r.minorVersion = kStdOleMinor;
    r.guid = i.iid;
    r.name = Wide(i.name, 0);
    uint32_t idx = uint32_t(lib.imports.size());
    lib.imports.push_back(std::move(r));
    imports_[&i] = idx;
    return tlb::ImportRefOf(idx);
  }
  void Fill(uint32_t idx, const Enum& e) {
    tlb::TypeInfo t;
    t.kind = tlb::TypeKind::Enum;
    t.name = Wide(e.name, e.line);
    t.helpString = Help(e.attrs);
    // The parser does not demand a uuid on an enumeration, so a missing one becomes the zero GUID.
    t.guid = e.attrs.uuid.value_or(GUID{});
    t.majorVersion = e.attrs.major;
    t.minorVersion = e.attrs.minor;
    t.typeFlags = CommonFlags(e.attrs);
    for (size_t k = 0; k < e.constants.size(); ++k) {
      const EnumConstant& c = e.constants[k];
      tlb::Var v;
      // Constants are numbered from 0x40000000 by position, so the third gets 0x40000002, whatever
      // its value is.
      v.memid = MEMBERID(0x40000000 + k);
      v.name = Wide(c.name, c.line);
      v.helpString = Help(c.attrs);
      v.varkind = kVarConst;
      v.type = Scalar(VT_I4);
      v.value.vt = VT_I4;
      v.value.i = c.value;
      t.vars.push_back(std::move(v));
    }
    lib.types[idx] = std::move(t);
  }
  void Fill(uint32_t idx, const CoClass& c) {
    tlb::TypeInfo t;
    t.kind = tlb::TypeKind::CoClass;
    t.name = Wide(c.name, c.line);
    t.helpString = Help(c.attrs);
    t.guid = *c.attrs.uuid;
    t.majorVersion = c.attrs.major;
    t.minorVersion = c.attrs.minor;
    t.typeFlags = kTypeFlagCanCreate | CommonFlags(c.attrs);
    for (const CoClassItem& item : c.items) {
      tlb::ImplType impl;
      // This adds the interface to the library when no earlier item has, so a coclass can name one
      // defined outside the library block.
      impl.href = Ensure(*item.iface, item.line);
      impl.flags = (item.attrs.Has("default") ? kImplDefault : 0) | (item.attrs.Has("source") ? kImplSource : 0) |
                   (item.attrs.Has("restricted") ? kImplRestricted : 0);
      t.impls.push_back(impl);
    }
    lib.types[idx] = std::move(t);
  }
  static WORD CommonFlags(const Attributes& a) {
    return (a.Has("hidden") ? kTypeFlagHidden : 0) | (a.Has("restricted") ? kTypeFlagRestricted : 0) |
           (a.Has("nonextensible") ? kTypeFlagNonExtensible : 0);
  }
  tlb::TypeInfo Header(const Interface& i) {
    tlb::TypeInfo t;
    t.name = Wide(i.name, i.line);
    t.helpString = Help(i.attrs);
    t.guid = i.iid;
    t.majorVersion = i.attrs.major;
    t.minorVersion = i.attrs.minor;
    // Slots includes the inherited ones: an interface with three methods on IDispatch, which has
    // 7, gives 10. A dispinterface gives 7 however many members it has.
    t.vtableSlots = uint16_t(i.Slots());
    return t;
  }
  tlb::TypeInfo VtableInterface(const Interface& i) {
    tlb::TypeInfo t = Header(i);
    t.kind = tlb::TypeKind::Interface;
    t.typeFlags = CommonFlags(i.attrs);
    if (i.attrs.Has("oleautomation")) t.typeFlags |= kTypeFlagOleAutomation;
    // A dual interface gets the OLE automation flag even when the attribute was not written.
    if (i.IsDual()) t.typeFlags |= kTypeFlagDual | kTypeFlagOleAutomation;
    if (i.DerivesFrom("IDispatch")) t.typeFlags |= kTypeFlagDispatchable;
    t.impls.push_back({Ensure(*i.base, i.line), 0});
    int firstSlot = i.base->Slots();
    Members(i, t, [&](size_t k, tlb::Func& f) {
      f.funckind = kFuncPureVirtual;
      // Slots continue after those of the base: on IUnknown, with its 3 methods, the first method
      // gets slot 3. k is the position in the declaration, so leaving out a [local] method does
      // not move the ones after it.
      f.vtableSlot = int16_t(firstSlot + k);
    });
    return t;
  }
  tlb::TypeInfo Dispinterface(const Interface& i) {
    tlb::TypeInfo t = Header(i);
    t.kind = tlb::TypeKind::Dispatch;
    t.typeFlags = kTypeFlagDispatchable | CommonFlags(i.attrs);
    t.impls.push_back({Import(*Dispatch(i)), 0});
    for (size_t k = 0; k < i.properties.size(); ++k) {
      const Property& p = i.properties[k];
      tlb::Var v;
      // Without an id the number is made from the nesting level and the position. Level is 2 for a
      // dispinterface, so the first property gets 0x40020000 and the second 0x40020001.
      v.memid = p.attrs.id ? *p.attrs.id : MEMBERID(0x40000000 | (i.Level() << 16) | k);
      v.name = Wide(p.name, p.line);
      v.helpString = Help(p.attrs);
      v.varkind = kVarDispatch;
      v.varFlags = (p.attrs.Has("hidden") ? kVarFlagHidden : 0) | (p.attrs.Has("restricted") ? kVarFlagRestricted : 0);
      v.type = Describe(p.type);
      t.vars.push_back(std::move(v));
    }
    Members(i, t, [&](size_t, tlb::Func& f) {
      f.funckind = kFuncDispatch;
      // A dispinterface's methods are reached through IDispatch and have no slot of their own.
      f.vtableSlot = -1;
    });
    return t;
  }
  const Interface* Dispatch(const Interface& i) {
    // Only a dispinterface needs this lookup, since its base is implied; an interface written on
    // IDispatch reaches the import through its base pointer.
    if (!dispatch_) throw CompileError(i.line, "dispinterface '" + i.name + "' needs IDispatch: import \"oaidl.idl\"");
    return dispatch_;
  }

  // Fills in what both kinds of interface have in common; slot then sets funckind and vtableSlot,
  // which differ between them, just before the function is stored.
  template <class Slot>
  void Members(const Interface& i, tlb::TypeInfo& t, Slot slot) {
    std::map<std::string, MEMBERID> propertyIds;  // accessors of one property share its id
    for (size_t k = 0; k < i.methods.size(); ++k) {
      const Method& m = i.methods[k];
      if (skipLocal_ && m.attrs.Has("local")) continue;
      tlb::Func f;
      bool accessor = m.attrs.Has("propget") || m.attrs.Has("propput") || m.attrs.Has("propputref");
      if (m.attrs.id) {
        f.memid = *m.attrs.id;
      } else if (accessor && propertyIds.count(m.name)) {
        f.memid = propertyIds[m.name];
      } else {
        // On an interface derived directly from IDispatch, at level 2, the third method gets
        // 0x60020002. If a propget Count at position 0 has no id it gets 0x60020000, and a propput
        // Count without one at position 1 takes that same number from propertyIds.
        f.memid = MEMBERID(0x60000000 | (i.Level() << 16) | k);
      }
      if (accessor && !propertyIds.count(m.name)) propertyIds[m.name] = f.memid;
      f.name = Wide(m.name, m.line);
      f.helpString = Help(m.attrs);
      f.invkind = m.attrs.Has("propget")      ? kInvokeGet
                  : m.attrs.Has("propput")    ? kInvokePut
                  : m.attrs.Has("propputref") ? kInvokePutRef
                                              : kInvokeFunc;
      f.funcFlags = (m.attrs.Has("hidden") ? kFuncFlagHidden : 0) | (m.attrs.Has("restricted") ? kFuncFlagRestricted : 0);
      f.result = Describe(m.result);
      for (const Param& p : m.params) f.params.push_back(ParamOf(p));
      f.optionalCount = OptionalCount(f);
      slot(k, f);
      t.funcs.push_back(std::move(f));
    }
  }
  tlb::Param ParamOf(const Param& p) {
    tlb::Param out;
    out.name = Wide(p.name, p.line);
    out.type = Describe(p.type);
    const Attributes& a = p.attrs;
    if (a.Has("in") || !a.Has("out")) out.flags |= kParamIn;  // MIDL's default direction is [in]
    if (a.Has("out")) out.flags |= kParamOut;
    if (a.Has("lcid")) out.flags |= kParamLcid;
    if (a.Has("retval")) out.flags |= kParamRetval;
    if (a.Has("optional")) out.flags |= kParamOpt;
    if (a.defaultValue) {
      // A default value implies optional: a parameter with [in] and a default of 5 gets 0x1 | 0x10
      // | 0x20 = 0x31.
      out.flags |= kParamOpt | kParamHasDefault;
      out.defaultValue = DefaultOf(p, out.type, *a.defaultValue);
    }
    return out;
  }
  // cParamsOpt: the trailing [optional] VARIANT parameters without a default, past [retval]/[lcid].
  static int16_t OptionalCount(const tlb::Func& f) {
    int16_t n = 0;
    for (auto it = f.params.rbegin(); it != f.params.rend(); ++it) {
      // Counts from the end and stops at the first parameter that does not qualify: (long a,
      // [optional] VARIANT b, [optional] VARIANT* c, [lcid] long l, [out, retval] long* r) passes
      // over r and l, counts c and b, stops at a and gives 2.
      if (it->flags & (kParamRetval | kParamLcid)) continue;
      const tlb::TypeDesc& t = it->type.vt == VT_PTR ? *it->type.inner : it->type;
      if (!(it->flags & kParamOpt) || (it->flags & kParamHasDefault) || t.vt != VT_VARIANT) break;
      ++n;
    }
    return n;
  }
  tlb::Constant DefaultOf(const Param& p, const tlb::TypeDesc& declared, const Literal& lit) {
    const tlb::TypeDesc* target = &declared;
    // A pointer to another pointer, to an enumeration or to an interface is not unwrapped; vt then
    // stays VT_PTR and ends in the default case below.
    if (target->vt == VT_PTR && target->inner->vt != VT_PTR && target->inner->vt != VT_USERDEFINED)
      target = target->inner.get();  // a by-reference scalar defaults as its scalar
    VARTYPE vt = target->vt;
    if (vt == VT_USERDEFINED) {
      if (!IsEnumRef(target->href)) Fail(p, "defaultvalue is not supported for this parameter type");
      // An enumeration passed by value takes its default as a plain VT_I4, with that case's range
      // check.
      vt = VT_I4;
    }
    tlb::Constant c;
    c.vt = vt;
    auto needInt = [&] {
      if (lit.kind != Literal::Int) Fail(p, "defaultvalue of '" + p.name + "' must be an integer");
    };
    auto fits = [&](int64_t lo, int64_t hi) {
      if (lit.i < lo || lit.i > hi) Fail(p, "defaultvalue " + std::to_string(lit.i) + " of '" + p.name + "' is out of range");
    };
    switch (vt) {
      case VT_BOOL:
        needInt();
        c.i = lit.i != 0 ? VARIANT_TRUE : VARIANT_FALSE;  // 65535, -1 or any non-zero is true
        break;
      // The range of each width spans its signed and unsigned forms, and the cast then keeps the
      // bits: 255 for VT_I1 becomes -1, -1 for VT_UI2 becomes 65535, and 256 is refused for both
      // one-byte types.
      case VT_I1: needInt(); fits(INT8_MIN, UINT8_MAX); c.i = int8_t(lit.i); break;
      case VT_UI1: needInt(); fits(INT8_MIN, UINT8_MAX); c.i = uint8_t(lit.i); break;
      case VT_I2: needInt(); fits(INT16_MIN, UINT16_MAX); c.i = int16_t(lit.i); break;
      case VT_UI2: needInt(); fits(INT16_MIN, UINT16_MAX); c.i = uint16_t(lit.i); break;
      case VT_I4: case VT_INT: case VT_ERROR:
        needInt(); fits(INT32_MIN, UINT32_MAX); c.i = int32_t(lit.i); break;
      case VT_UI4: case VT_UINT: needInt(); fits(INT32_MIN, UINT32_MAX); c.i = uint32_t(lit.i); break;
      // No range test is needed, as lit.i is itself a 64-bit integer.
      case VT_I8: case VT_UI8: needInt(); c.i = lit.i; break;
      case VT_R4: case VT_R8: case VT_DATE:
        if (lit.kind == Literal::String) Fail(p, "defaultvalue of '" + p.name + "' must be a number");
        c.r = lit.kind == Literal::Float ? lit.r : double(lit.i);
        break;
      case VT_CY:
        if (lit.kind == Literal::String) Fail(p, "defaultvalue of '" + p.name + "' must be a number");
        // A currency value is an integer count of ten-thousandths, so 1.25 is stored as 12500;
        // rounding absorbs the inexact product of the floating-point multiplication.
        c.i = int64_t(std::llround((lit.kind == Literal::Float ? lit.r : double(lit.i)) * 10000));
        break;
      case VT_BSTR:
        if (lit.kind != Literal::String) Fail(p, "defaultvalue of '" + p.name + "' must be a string");
        c.s = Wide(lit.s, p.line);
        break;
      case VT_VARIANT:  // the literal keeps its own type
        if (lit.kind == Literal::String) {
          c.vt = VT_BSTR;
          c.s = Wide(lit.s, p.line);
        } else if (lit.kind == Literal::Float) {
          c.vt = VT_R8;
          c.r = lit.r;
        } else {
          // With no declared width an integer becomes VT_I4 and has to fit the signed range:
          // 4294967295 is refused here, although a long parameter takes it as -1.
          fits(INT32_MIN, INT32_MAX);
          c.vt = VT_I4;
          c.i = lit.i;
        }
        break;
      default:
        Fail(p, "defaultvalue is not supported for the type of '" + p.name + "'");
    }
    return c;
  }
  [[noreturn]] static void Fail(const Param& p, const std::string& msg) { throw CompileError(p.line, msg); }
  bool IsEnumRef(HREFTYPE href) const {
    // An enumeration's entry is complete by the time a reference to it is returned, because
    // filling it refers to no other type; its kind can therefore be read here.
    return !tlb::IsImport(href) && lib.types[tlb::RefIndex(href)].kind == tlb::TypeKind::Enum;
  }

  tlb::TypeDesc Describe(const TypeRef& t) {
    tlb::TypeDesc d;
    int pointers = t.pointers;
    switch (t.kind) {
      case TypeRef::Base: d = Scalar(t.base->vt); break;
      case TypeRef::EnumType: d = UserDefined(Ensure(*t.enumType)); break;
      case TypeRef::SafeArray: d = Wrap(VT_SAFEARRAY, Describe(*t.element)); break;
      case TypeRef::InterfaceType:
        // As MIDL writes them: IUnknown* and IDispatch* are VT_UNKNOWN and VT_DISPATCH.
        if (t.iface->builtin && (t.iface->name == "IUnknown" || t.iface->name == "IDispatch")) {
          d = Scalar(t.iface->name == "IUnknown" ? VT_UNKNOWN : VT_DISPATCH);
          // VT_UNKNOWN and VT_DISPATCH already stand for a pointer, so one star is used up:
          // IDispatch** becomes VT_PTR to VT_DISPATCH, while IA** becomes two VT_PTR around the
          // reference to IA.
          --pointers;
        } else {
          d = UserDefined(Ensure(*t.iface, t.line));
        }
        break;
    }
    for (int k = 0; k < pointers; ++k) d = Wrap(VT_PTR, std::move(d));
    return d;
  }

  bool skipLocal_;
  const Interface* dispatch_;
  // Local types and imports are numbered separately, each by position in its own list in lib, and
  // the kind of reference tells them apart.
  std::map<const void*, uint32_t> index_;
  std::map<const Interface*, uint32_t> imports_;
};

const Interface* FindBuiltin(const Module& m, const char* name) {
  for (const Interface& i : m.interfaces)
    if (i.builtin && i.name == name) return &i;
  return nullptr;
}

}  // namespace

tlb::TypeLib BuildLibraryTypeLib(const Module& m) {
  Builder b(false, FindBuiltin(m, "IDispatch"));
  // Without a library block the result is a library with no types.
  if (!m.library) return std::move(b.lib);
  const Library& l = *m.library;
  b.lib.libid = *l.attrs.uuid;
  b.lib.name = Wide(l.name, l.line);
  b.lib.helpString = Help(l.attrs);
  b.lib.lcid = l.attrs.lcid.value_or(0);
  b.lib.majorVersion = l.attrs.major;
  b.lib.minorVersion = l.attrs.minor;
  b.lib.libFlags = kLibFlagHasDiskImage | (l.attrs.Has("hidden") ? kLibFlagHidden : 0) |
                   (l.attrs.Has("restricted") ? kLibFlagRestricted : 0);
  // Types are numbered by first use rather than by place in the block: if IA comes first and one
  // of its methods takes IB*, IB is numbered during IA, ahead of items listed between them.
  for (const Item& item : l.items) {
    switch (item.kind) {
      case Item::InterfaceDef:
      case Item::InterfaceRef: b.Ensure(*item.iface, item.line); break;
      case Item::EnumDef: b.Ensure(*item.enumType); break;
      case Item::CoClassDef: b.Ensure(*item.coclass); break;
      default: break;
    }
  }
  // A member of a local object is not moved implicitly on return; without std::move the whole
  // library would be copied.
  return std::move(b.lib);
}

std::vector<const Interface*> MarshalledInterfaces(const Module& m) {
  std::vector<const Interface*> out;
  // The file's list also holds the definitions made inside the library block, so both places are
  // covered, in the order of the input.
  for (const Item& item : m.items)
    if (item.kind == Item::InterfaceDef && !item.iface->dispinterface && item.iface->IsObject() &&
        !item.iface->attrs.Has("local"))
      out.push_back(item.iface);
  return out;
}

tlb::TypeLib BuildProxyTypeLib(const Module& m, const std::vector<const Interface*>& marshalled,
                               const std::string& name) {
  Builder b(true, FindBuiltin(m, "IDispatch"));
  if (m.library) {
    b.lib.libid = *m.library->attrs.uuid;
    b.lib.majorVersion = m.library->attrs.major;
    b.lib.minorVersion = m.library->attrs.minor;
  }
  b.lib.name = Wide(name, 0);
  std::vector<uint32_t> slots;
  // All indices are reserved before any content is built, so marshalled[k] is type k of the
  // library. Filling while reserving would let a type used by the first interface take index 1;
  // this way such types come after all the marshalled ones.
  for (const Interface* i : marshalled) slots.push_back(b.Reserve(i));
  for (size_t k = 0; k < marshalled.size(); ++k) b.Fill(slots[k], *marshalled[k]);
  return std::move(b.lib);
}

}  // namespace idlc
