// Interface descriptions for proxies: every slot, inherited ones included, and how each
// argument travels.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "typelib/interface_description.h"
#include "widget_fixture.h"

using platform::typelib::ArgClass;
using platform::typelib::InterfaceDescription;

namespace {

TEST(InterfaceDescription, DualInterfaceWithInheritedSlots) {
  platform::tlb::TypeLib lib = widget::MakeLibrary();
  InterfaceDescription d;
  ASSERT_EQ(platform::typelib::DescribeInterface(lib, widget::kIidWidget, d), S_OK);
  EXPECT_EQ(d.name, u"IWidget");
  EXPECT_EQ(d.slotCount, widget::kWidgetSlots);
  EXPECT_TRUE(d.dispatchBased);
  ASSERT_EQ(d.methods.size(), size_t(widget::kWidgetSlots - 3));
  const char16_t* names[] = {u"GetTypeInfoCount", u"GetTypeInfo", u"GetIDsOfNames", u"Invoke", u"Name", u"Name",
                             u"Add", u"Describe", u"Split", u"Item", u"Item", u"Peer", u"Peer", u"Fail", u"Echo"};
  for (size_t i = 0; i < d.methods.size(); ++i) {
    EXPECT_EQ(d.methods[i].slot, int(i + 3));
    EXPECT_EQ(d.methods[i].name, names[i]) << i;
  }
  EXPECT_EQ(d.methods[3].args.size(), 8u);  // IDispatch::Invoke

  struct Expect {
    ArgClass cls;
    VARTYPE vt;
    bool isInterface;
  };
  auto check = [&](int slot, std::vector<Expect> want) {
    const auto& args = d.methods[size_t(slot - 3)].args;
    ASSERT_EQ(args.size(), want.size()) << slot;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(args[i].cls, want[i].cls) << slot << ":" << i;
      EXPECT_EQ(args[i].vt, want[i].vt) << slot << ":" << i;
      EXPECT_EQ(args[i].isInterface, want[i].isInterface) << slot << ":" << i;
    }
  };
  check(7, {{ArgClass::Pointer, VT_BSTR | VT_BYREF, false}});
  check(9, {{ArgClass::Int32, VT_I4, false}, {ArgClass::Int32, VT_I4, false}, {ArgClass::Pointer, VT_I4 | VT_BYREF, false}});
  check(10, {{ArgClass::Pointer, VT_BSTR, false},
             {ArgClass::Int16, VT_BOOL, false},
             {ArgClass::Int32, VT_I4, false},  // the enum
             {ArgClass::Variant, VT_VARIANT, false},
             {ArgClass::Pointer, VT_BSTR | VT_BYREF, false}});
  check(11, {{ArgClass::Double, VT_R8, false}, {ArgClass::Pointer, VT_I4 | VT_BYREF, false},
             {ArgClass::Pointer, VT_BSTR | VT_BYREF, false}});
  check(14, {{ArgClass::Pointer, VT_DISPATCH | VT_BYREF, true}});
  check(15, {{ArgClass::Pointer, VT_DISPATCH, true}});
  EXPECT_EQ(d.methods[15 - 3].args[0].iid, widget::kIidBase);
  EXPECT_EQ(d.methods[9 - 3].args[2].flags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);

  EXPECT_EQ(platform::typelib::DescribeInterface(lib, widget::kClsidWidget, d), TYPE_E_ELEMENTNOTFOUND);
}

TEST(InterfaceDescription, ThroughTheRegistry) {
  InterfaceDescription d;
  EXPECT_EQ(platform::typelib::DescribeRegisteredInterface(widget::kIidBase, d), REGDB_E_IIDNOTREG);
  // The standard interfaces need no registration.
  ASSERT_EQ(platform::typelib::DescribeRegisteredInterface(IID_IDispatch, d), S_OK);
  EXPECT_EQ(d.slotCount, 7);
  EXPECT_FALSE(d.methods.empty());

  testing_support::TempDir dir;
  std::u16string path = widget::WriteLibrary(dir.path(), widget::MakeLibrary());
  widget::RefPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, lib.Receive()), S_OK);
  ASSERT_EQ(platform::typelib::DescribeRegisteredInterface(widget::kIidBase, d), S_OK);
  EXPECT_EQ(d.name, u"IBase");
  EXPECT_EQ(d.slotCount, 9);
  EXPECT_EQ(d.methods[8 - 3].args[0].vt, VT_BSTR);
  ASSERT_EQ(UnRegisterTypeLib(widget::kLibid, 1, 3, 0x409, SYS_WIN64), S_OK);
}

}  // namespace
