// The type library and the proxy table of the test IDL, read back through the runtime's reader.
#include <gtest/gtest.h>

#include <typelib/interface_description.h>
#include <typelib/typelib_data.h>

#include <memory>
#include <string>

#include "Widgets.h"
#include "run_idlc.h"

namespace tlb = platform::tlb;

namespace {

// The library id that every import must carry, in the type library as well as in the proxy
// metadata.
const GUID kStdOle = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The check is not fatal: after a failed read the caller still gets the library object, and its
// own checks run on whatever that holds.
tlb::TypeLib Load(const void* data, size_t size) {
  tlb::TypeLib lib;
  EXPECT_EQ(tlb::Deserialize(data, size, lib), S_OK);
  return lib;
}

// Returns a pointer into lib, valid only as long as lib and its type list stay as they are. Null
// means the name is absent, which some tests assert on purpose.
const tlb::TypeInfo* Find(const tlb::TypeLib& lib, const std::u16string& name) {
  for (const tlb::TypeInfo& t : lib.types)
    if (t.name == name) return &t;
  return nullptr;
}

// A property's accessors share one name, so the name alone is not enough. The kinds used here are
// 1 for a plain method, 2 for get, 4 for put and 8 for putref: "Parent" with 8 is in slot 14 and
// with 2 in slot 15.
const tlb::Func* FindFunc(const tlb::TypeInfo& t, const std::u16string& name, int32_t invkind = 1) {
  for (const tlb::Func& f : t.funcs)
    if (f.name == name && f.invkind == invkind) return &f;
  return nullptr;
}

// A type as text, e.g. "PTR(PTR(USERDEFINED:IWidget))", resolving references through `lib`.
std::string Text(const tlb::TypeLib& lib, const tlb::TypeDesc& d) {
  // Pointers and arrays wrap the text of their inner type, so the recursion ends at the first type
  // that is neither.
  if (d.vt == VT_PTR) return "PTR(" + Text(lib, *d.inner) + ")";
  if (d.vt == VT_SAFEARRAY) return "SAFEARRAY(" + Text(lib, *d.inner) + ")";
  if (d.vt == VT_USERDEFINED) {
    // The reference says which table its index belongs to, imports or the library's own types.
    // at() throws on an index outside the table, so a dangling reference fails the test.
    const std::u16string& n = tlb::IsImport(d.href) ? lib.imports.at(tlb::RefIndex(d.href)).name
                                                    : lib.types.at(tlb::RefIndex(d.href)).name;
    // Copies the name unit by unit, which keeps it intact only for ASCII names.
    return (tlb::IsImport(d.href) ? "IMPORT:" : "USERDEFINED:") + std::string(n.begin(), n.end());
  }
  // Other types appear as their decimal VARTYPE, which is why expected texts are built with
  // std::to_string.
  return std::to_string(d.vt);
}

// Wraps the first impls entry in a descriptor so that Text can name it. For an interface that is
// its base, for a coclass the first interface it lists. at(0) throws for a type without entries.
std::string BaseName(const tlb::TypeLib& lib, const tlb::TypeInfo& t) {
  tlb::TypeDesc d;
  d.vt = VT_USERDEFINED;
  d.href = t.impls.at(0).href;
  return Text(lib, d);
}

// Reads and parses the compiled library again for each test, so no test sees another's changes.
class IdlcTypeLib : public testing::Test {
 protected:
  void SetUp() override {
    bytes_ = idlc_test::ReadFile(WIDGETS_TLB);
    lib_ = Load(bytes_.data(), bytes_.size());
  }
  // Throws where Find would return null, so tests can use the result directly; GoogleTest reports
  // the exception as a failure.
  const tlb::TypeInfo& Type(const char16_t* name) {
    const tlb::TypeInfo* t = Find(lib_, name);
    if (!t) throw std::runtime_error("type missing");
    return *t;
  }
  std::string bytes_;
  tlb::TypeLib lib_;
};

TEST_F(IdlcTypeLib, LibraryAttributesAndTypeOrder) {
  EXPECT_EQ(lib_.libid, LIBID_Widgets);
  EXPECT_EQ(lib_.name, u"Widgets");
  EXPECT_EQ(lib_.helpString, u"Widgets 1.3 Type Library");
  EXPECT_EQ(lib_.lcid, 0x409u);
  EXPECT_EQ(lib_.majorVersion, 1);
  EXPECT_EQ(lib_.minorVersion, 3);
  // Library members in order of appearance; outside types where first referenced; the relay and
  // the local interface, never referenced from the library, stay out.
  std::vector<std::u16string> names;
  for (const tlb::TypeInfo& t : lib_.types) names.push_back(t.name);
  // Widget comes before IWidget because the coclass is what first refers to it; IWidget's methods
  // in turn bring in WidgetColor ahead of IWidget2.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"_IWidgetEvents", u"WidgetShape", u"ISink", u"Widget", u"IWidget",
                                                u"WidgetColor", u"IWidget2", u"Sink"}));
  // The three are the IMPORT names seen in the other tests: IDispatch, IUnknown and IEnumVARIANT.
  // The count is fatal because entries are indexed below.
  ASSERT_EQ(lib_.imports.size(), 3u);
  for (const tlb::ImportRef& r : lib_.imports) {
    EXPECT_EQ(r.libid, kStdOle);
    EXPECT_EQ(r.majorVersion, 2);
    EXPECT_EQ(r.minorVersion, 0);
  }
  EXPECT_EQ(lib_.imports[0].name, u"IDispatch");
  EXPECT_EQ(lib_.imports[0].guid, IID_IDispatch);
}

TEST_F(IdlcTypeLib, TypeFlagsSlotsAndBases) {
  struct Row {
    const char16_t* name;
    tlb::TypeKind kind;
    // Compared as a whole, so an extra bit fails just as a missing one does.
    WORD flags;
    // Counts inherited slots too: IWidget has 7 from IDispatch and 13 of its own, making 20, and
    // IWidget2 adds 2 for 22. The dispinterface has only IDispatch's 7, and coclasses have none.
    uint16_t slots;
    const char* base;
  };
  const Row rows[] = {
      {u"IWidget", tlb::TypeKind::Interface, 0x1000 | 0x100 | 0x80 | 0x40, 20, "IMPORT:IDispatch"},
      {u"IWidget2", tlb::TypeKind::Interface, 0x1000 | 0x100 | 0x40, 22, "USERDEFINED:IWidget"},
      {u"ISink", tlb::TypeKind::Interface, 0x100 | 0x10, 5, "IMPORT:IUnknown"},
      {u"_IWidgetEvents", tlb::TypeKind::Dispatch, 0x1000, 7, "IMPORT:IDispatch"},
      {u"Widget", tlb::TypeKind::CoClass, 0x2, 0, "USERDEFINED:IWidget"},
      {u"Sink", tlb::TypeKind::CoClass, 0x2 | 0x10, 0, "USERDEFINED:ISink"},
  };
  for (const Row& r : rows) {
    const tlb::TypeInfo& t = Type(r.name);
    SCOPED_TRACE(std::string(t.name.begin(), t.name.end()));
    EXPECT_EQ(t.kind, r.kind);
    EXPECT_EQ(t.typeFlags, r.flags);
    EXPECT_EQ(t.vtableSlots, r.slots);
    EXPECT_EQ(BaseName(lib_, t), r.base);
  }
  EXPECT_EQ(Type(u"IWidget").guid, IID_IWidget);
  EXPECT_EQ(Type(u"IWidget").helpString, u"IWidget Interface");
  const tlb::TypeInfo& widget = Type(u"Widget");
  EXPECT_EQ(widget.guid, CLSID_Widget);
  // Widget lists its two interfaces and its event source; the flags below set the default of each
  // kind apart from the rest.
  ASSERT_EQ(widget.impls.size(), 3u);
  EXPECT_EQ(widget.impls[0].flags, 1);  // default
  EXPECT_EQ(widget.impls[1].flags, 0);
  EXPECT_EQ(widget.impls[2].flags, 3);  // default, source
}

TEST_F(IdlcTypeLib, MemberIdsKindsAndSlots) {
  struct Row {
    const char16_t* type;
    const char16_t* name;
    int32_t invkind;
    MEMBERID memid;
    // Negative for a member that can be reached only through Invoke and has no vtable slot of its
    // own.
    int16_t slot;
    USHORT funcFlags;
  };
  // For Clone the generated id works out like this: slot 16 minus the 7 inherited ones is index 9,
  // and the nesting is 2, which gives 0x60020009. Gaps in the explicit ids do not matter, since
  // the index counts all methods of the interface. Untagged is one level deeper and second in
  // IWidget2, hence 0x60030001.
  const Row rows[] = {
      {u"IWidget", u"Name", 2, 1, 7, 0},
      {u"IWidget", u"Name", 4, 1, 8, 0},
      {u"IWidget", u"Resize", 1, 3, 11, 0},
      {u"IWidget", u"Sizes", 1, 5, 13, 0x40},
      {u"IWidget", u"Parent", 8, 6, 14, 0},
      {u"IWidget", u"Parent", 2, 6, 15, 0},
      {u"IWidget", u"Clone", 1, 0x60020009, 16, 0},  // no [id]: 0x60000000 | nesting << 16 | index
      {u"IWidget", u"Peek", 1, 0x6002000B, 18, 0},
      {u"IWidget", u"Enum", 1, 0x6002000C, 19, 0x1},
      {u"IWidget2", u"Spin", 1, 20, 20, 0},
      {u"IWidget2", u"Untagged", 1, 0x60030001, 21, 0},
      {u"ISink", u"Ask", 1, 0x60010000, 3, 0},
      {u"_IWidgetEvents", u"Changed", 1, 2, -1, 0},
  };
  for (const Row& r : rows) {
    const tlb::Func* f = FindFunc(Type(r.type), r.name, r.invkind);
    // Fatal, since the lines below dereference the result.
    ASSERT_NE(f, nullptr) << std::string(r.name, r.name + std::char_traits<char16_t>::length(r.name));
    SCOPED_TRACE(std::string(f->name.begin(), f->name.end()));
    EXPECT_EQ(f->memid, r.memid);
    EXPECT_EQ(f->vtableSlot, r.slot);
    EXPECT_EQ(f->funcFlags, r.funcFlags);
    // The function kind must agree with the slot: 4 for the dispatch-only member, 1 for those in a
    // vtable.
    EXPECT_EQ(f->funckind, r.slot < 0 ? 4 : 1);
  }
  EXPECT_EQ(FindFunc(Type(u"IWidget"), u"Name", 2)->helpString, u"The name");
  // An interface method keeps HRESULT as its result and its [retval] as a parameter, whereas the
  // event below simply returns void.
  EXPECT_EQ(Text(lib_, FindFunc(Type(u"IWidget"), u"Resize")->result), std::to_string(VT_HRESULT));
  EXPECT_EQ(Text(lib_, FindFunc(Type(u"_IWidgetEvents"), u"Changed")->result), std::to_string(VT_VOID));
  // A dispinterface property is stored as a variable and not as a pair of accessors, so it is
  // found in vars with its own variable kind.
  const tlb::TypeInfo& events = Type(u"_IWidgetEvents");
  ASSERT_EQ(events.vars.size(), 1u);
  EXPECT_EQ(events.vars[0].name, u"Count");
  EXPECT_EQ(events.vars[0].memid, 1);
  EXPECT_EQ(events.vars[0].varkind, 3);
}

TEST_F(IdlcTypeLib, ParameterTypesFlagsAndDefaults) {
  const std::string I4 = std::to_string(VT_I4);
  struct Row {
    const char16_t* method;
    size_t index;
    std::string type;
    USHORT flags;
    // VT_EMPTY means the parameter has no default, and defaultInt is then not looked at.
    VARTYPE defaultVt;
    int64_t defaultInt;
  };
  // A default's type need not match the text of the parameter's type: the last parameter of Mixed
  // is the enumeration WidgetColor, but its default is stored as a plain VT_I4. A VARIANT_BOOL
  // default is read back sign-extended, so true is -1.
  const Row rows[] = {
      {u"Resize", 0, I4, 0x1, VT_EMPTY, 0},
      {u"Resize", 1, I4, 0x31, VT_I4, 10},
      {u"Resize", 2, std::to_string(VT_BOOL), 0x31, VT_BOOL, -1},  // 65535 is VARIANT_TRUE
      {u"Resize", 3, "PTR(" + I4 + ")", 0xA, VT_EMPTY, 0},
      {u"Describe", 1, std::to_string(VT_VARIANT), 0x11, VT_EMPTY, 0},
      {u"Sizes", 0, "PTR(SAFEARRAY(" + I4 + "))", 0xA, VT_EMPTY, 0},
      {u"Clone", 0, "PTR(PTR(USERDEFINED:IWidget))", 0xA, VT_EMPTY, 0},
      {u"Enum", 0, "PTR(PTR(IMPORT:IEnumVARIANT))", 0xA, VT_EMPTY, 0},
      {u"Mixed", 0, std::to_string(VT_UI4), 0x1, VT_EMPTY, 0},
      {u"Mixed", 1, std::to_string(VT_I2), 0x1, VT_EMPTY, 0},
      {u"Mixed", 2, std::to_string(VT_UI2), 0x1, VT_EMPTY, 0},
      {u"Mixed", 3, std::to_string(VT_I1), 0x1, VT_EMPTY, 0},
      {u"Mixed", 4, std::to_string(VT_UI1), 0x1, VT_EMPTY, 0},
      {u"Mixed", 5, std::to_string(VT_I8), 0x1, VT_EMPTY, 0},
      {u"Mixed", 6, std::to_string(VT_I8), 0x1, VT_EMPTY, 0},
      {u"Mixed", 7, std::to_string(VT_R4), 0x1, VT_EMPTY, 0},
      {u"Mixed", 9, std::to_string(VT_DATE), 0x1, VT_EMPTY, 0},
      {u"Mixed", 10, std::to_string(VT_CY), 0x1, VT_EMPTY, 0},
      {u"Mixed", 11, std::to_string(VT_INT), 0x1, VT_EMPTY, 0},
      {u"Mixed", 12, std::to_string(VT_HRESULT), 0x1, VT_EMPTY, 0},
      {u"Mixed", 14, std::to_string(VT_UI4), 0x1, VT_EMPTY, 0},
      {u"Mixed", 15, std::to_string(VT_UNKNOWN), 0x1, VT_EMPTY, 0},
      {u"Mixed", 17, "PTR(" + std::to_string(VT_VARIANT) + ")", 0x3, VT_EMPTY, 0},
      {u"Mixed", 19, "USERDEFINED:WidgetColor", 0x31, VT_I4, wcBlue},
  };
  const tlb::TypeInfo& widget = Type(u"IWidget");
  for (const Row& r : rows) {
    // The lookup names only the method and so uses kind 1; accessors need their kind and are
    // checked after the loop.
    const tlb::Param& p = FindFunc(widget, r.method)->params.at(r.index);
    SCOPED_TRACE(std::string(p.name.begin(), p.name.end()));
    EXPECT_EQ(Text(lib_, p.type), r.type);
    EXPECT_EQ(p.flags, r.flags);
    EXPECT_EQ(p.defaultValue.vt, r.defaultVt);
    if (r.defaultVt != VT_EMPTY) {
      EXPECT_EQ(p.defaultValue.i, r.defaultInt);
    }
  }
  const tlb::Func& describe = *FindFunc(widget, u"Describe");
  // The default's vt tells which field holds the value: s for strings, i for integers and r for
  // floating point.
  EXPECT_EQ(describe.params[0].defaultValue.vt, VT_BSTR);
  EXPECT_EQ(describe.params[0].defaultValue.s, u"plain");
  EXPECT_EQ(describe.optionalCount, 2);  // the two trailing [optional] VARIANTs, before [retval]
  // Parameters with a default value are not counted: Resize has two of them and still reports 0.
  EXPECT_EQ(FindFunc(widget, u"Resize")->optionalCount, 0);
  // Checked apart from the table because its rows can hold only integer defaults.
  const tlb::Param& s = FindFunc(widget, u"Mixed")->params.at(18);
  EXPECT_EQ(s.defaultValue.vt, VT_R8);
  EXPECT_EQ(s.defaultValue.r, 2.5);
  // An IDispatch pointer becomes VT_DISPATCH with no PTR around it, so the getter's double pointer
  // has just one. IWidget, by contrast, stays a named type behind two.
  EXPECT_EQ(Text(lib_, FindFunc(widget, u"Parent", 8)->params.at(0).type), std::to_string(VT_DISPATCH));
  EXPECT_EQ(Text(lib_, FindFunc(widget, u"Parent", 2)->params.at(0).type), "PTR(" + std::to_string(VT_DISPATCH) + ")");
}

TEST_F(IdlcTypeLib, EnumerationConstants) {
  const tlb::TypeInfo& color = Type(u"WidgetColor");
  EXPECT_EQ(color.kind, tlb::TypeKind::Enum);
  EXPECT_EQ(color.helpString, u"Colours");
  // Order matters as well as value. wcAll is 19, the sum of 1, 2 and 16, and wcNone shows that
  // negative constants survive.
  const std::pair<const char16_t*, int64_t> expected[] = {
      {u"wcRed", 1}, {u"wcGreen", 2}, {u"wcBlue", 16}, {u"wcAll", 19}, {u"wcNone", -1}};
  ASSERT_EQ(color.vars.size(), std::size(expected));
  for (size_t k = 0; k < std::size(expected); ++k) {
    EXPECT_EQ(color.vars[k].name, expected[k].first);
    EXPECT_EQ(color.vars[k].value.vt, VT_I4);
    EXPECT_EQ(color.vars[k].value.i, expected[k].second);
    EXPECT_EQ(color.vars[k].varkind, 2);
    // Ids count up from 0x40000000 in declaration order, so wcNone, the fifth constant, has
    // 0x40000004.
    EXPECT_EQ(color.vars[k].memid, MEMBERID(0x40000000 + k));
  }
}

TEST(IdlcProxyTable, ListsEveryMarshalledInterface) {
  const ProxyFileInfo& info = Widgets_ProxyFileInfo;
  // The file list ends with a null entry after the one table it holds.
  EXPECT_EQ(Widgets_ProxyFileList[0], &info);
  EXPECT_EQ(Widgets_ProxyFileList[1], nullptr);
  // Object interfaces inside and outside the library; not the dispinterface, not the [local] one.
  const IID* iids[] = {&IID_IWidget, &IID_IWidget2, &IID__IRelay, &IID_ISink};
  const char* names[] = {"IWidget", "IWidget2", "_IRelay", "ISink"};
  ASSERT_EQ(info.TableSize, 4);
  tlb::TypeLib lib = Load(info.pMetadata, info.cbMetadata);
  ASSERT_GE(lib.types.size(), 4u);
  // The ids, the names and the first types of the metadata share one index, so types that are only
  // referenced must come after the interfaces.
  for (size_t k = 0; k < 4; ++k) {
    // Compares addresses, not values: the table must point at the very IID objects the header
    // declares.
    EXPECT_EQ(info.pIIDs[k], iids[k]);
    EXPECT_STREQ(info.pNames[k], names[k]);
    EXPECT_EQ(lib.types[k].guid, *iids[k]);
    EXPECT_EQ(std::string(lib.types[k].name.begin(), lib.types[k].name.end()), names[k]);
  }
  EXPECT_EQ(Find(lib, u"ILocalOnly"), nullptr);
  EXPECT_EQ(Find(lib, u"_IWidgetEvents"), nullptr);
  // The enumerations their methods use come along, so every reference resolves.
  EXPECT_NE(Find(lib, u"WidgetColor"), nullptr);
  EXPECT_NE(Find(lib, u"WidgetShape"), nullptr);

  const tlb::TypeInfo& widget = lib.types[0];
  // Leaving out Peek does not close the gap: the total stays 20 and Enum stays in slot 19.
  // Renumbering would send calls to the wrong method.
  EXPECT_EQ(widget.vtableSlots, 20);
  EXPECT_EQ(FindFunc(widget, u"Peek"), nullptr);  // [local] methods are not marshalled
  EXPECT_EQ(FindFunc(widget, u"Enum")->vtableSlot, 19);
  const tlb::TypeInfo& relay = lib.types[2];
  EXPECT_EQ(BaseName(lib, relay), "IMPORT:IUnknown");
  // Three slots from IUnknown and five of its own.
  EXPECT_EQ(relay.vtableSlots, 8);
  EXPECT_EQ(Text(lib, FindFunc(relay, u"Count")->result), std::to_string(VT_UI4));
  EXPECT_EQ(Text(lib, FindFunc(relay, u"Notify")->params.at(0).type), "PTR(USERDEFINED:IWidget)");
  EXPECT_EQ(FindFunc(relay, u"Last")->params.at(0).flags, 0x2);
  for (const tlb::ImportRef& r : lib.imports) EXPECT_EQ(r.libid, kStdOle);
}

TEST(IdlcProxyTable, RuntimeDescribesEachMarshalledInterface) {
  const ProxyFileInfo& info = Widgets_ProxyFileInfo;
  tlb::TypeLib lib = Load(info.pMetadata, info.cbMetadata);
  // In table order: IWidget, IWidget2, _IRelay, ISink. An interface added to the table needs an
  // entry here as well.
  const int slots[] = {20, 22, 8, 5};
  for (unsigned short k = 0; k < info.TableSize; ++k) {
    SCOPED_TRACE(info.pNames[k]);
    platform::typelib::InterfaceDescription d;
    ASSERT_EQ(platform::typelib::DescribeInterface(lib, *info.pIIDs[k], d), S_OK);
    EXPECT_EQ(d.slotCount, slots[k]);
    // Only the first two entries derive from IDispatch.
    EXPECT_EQ(d.dispatchBased, k < 2);
  }
  platform::typelib::InterfaceDescription widget;
  ASSERT_EQ(platform::typelib::DescribeInterface(lib, IID_IWidget, widget), S_OK);
  // The method list leaves out the three IUnknown slots but not those of IDispatch, so slot 16 is
  // found at index 13.
  const platform::typelib::MethodDescription& clone = widget.methods.at(16 - 3);
  EXPECT_EQ(clone.name, u"Clone");
  ASSERT_EQ(clone.args.size(), 1u);
  // The double pointer to IWidget is reduced to an interface argument with its id.
  EXPECT_TRUE(clone.args[0].isInterface);
  EXPECT_EQ(clone.args[0].iid, IID_IWidget);
}

// The runtime's own loader reads what idlc wrote.
template <class T>
struct Releaser {
  // unique_ptr does not call its deleter for a null pointer, so p needs no check.
  void operator()(T* p) const { p->Release(); }
};
// Takes over the one reference a call has handed out, without adding another, and releases it at
// the end of the scope.
template <class T>
using Owned = std::unique_ptr<T, Releaser<T>>;

TEST(IdlcLoadTypeLib, RuntimeLoadsTheLibrary) {
  const std::string path = WIDGETS_TLB;
  // Widens byte by byte, which is right only for an ASCII path.
  const std::u16string wide(path.begin(), path.end());
  ITypeLib* rawLib = nullptr;
  ASSERT_EQ(LoadTypeLib(wide.c_str(), &rawLib), S_OK);
  Owned<ITypeLib> lib(rawLib);
  // The same eight types as in the order test above; imports are not counted.
  EXPECT_EQ(lib->GetTypeInfoCount(), 8u);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_Widgets);
  EXPECT_EQ(attr->lcid, 0x409u);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 3);
  // The attributes are handed back to the library that supplied them, so this has to come before
  // lib goes out of scope.
  lib->ReleaseTLibAttr(attr);

  ITypeInfo* rawInfo = nullptr;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IWidget, &rawInfo), S_OK);
  // Declared after lib, so it is released first.
  Owned<ITypeInfo> info(rawInfo);
  // Covers a method and a property with explicit ids and one with a generated id.
  const std::pair<const char16_t*, MEMBERID> ids[] = {{u"Resize", 3}, {u"Name", 1}, {u"Clone", 0x60020009}};
  for (const auto& [name, expected] : ids) {
    // GetIDsOfNames takes pointers to writable text, so the literal is copied into a buffer that
    // outlives the call.
    std::u16string buffer = name;
    LPOLESTR names[] = {buffer.data()};
    // Zero matches none of the expected ids, so a call that reports success without storing one is
    // caught.
    MEMBERID id = 0;
    EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, expected);
  }
}

}  // namespace
