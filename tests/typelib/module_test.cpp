// A module's TYPELIB resources, loaded from the module's own file.
#include <gtest/gtest.h>

#include <string>

#include "widget_fixture.h"

using widget::RefPtr;

namespace {

// Loads type libraries out of the module named by TYPELIB_TEST_MODULE, checks which resource a
// path suffix selects, then registers the library and finds it again by its GUID. ModulePath
// builds the path for both tests and widens it one char at a time, which suits ASCII text.
std::u16string ModulePath(const char* suffix = "") {
  std::string p = std::string(TYPELIB_TEST_MODULE) + suffix;
  return std::u16string(p.begin(), p.end());
}

TEST(ModuleTypeLib, ResourceOneByDefaultAndNByBackslashSuffix) {
  struct {
    const char* suffix;
    HRESULT hr;
    WORD major;
  } rows[] = {
      {"", S_OK, 1},
      {"\\1", S_OK, 1},
      {"\\2", S_OK, 2},
      {"\\3", TYPE_E_CANTLOADLIBRARY, 0},  // no such resource
      {"\\x", TYPE_E_CANTLOADLIBRARY, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.suffix);
    RefPtr<ITypeLib> lib;
    std::u16string path = ModulePath(r.suffix);
    ASSERT_EQ(LoadTypeLib(path.c_str(), lib.Receive()), r.hr);
    // A failed load leaves no library to inspect, so the rows that expect an error end here.
    if (FAILED(r.hr)) continue;
    TLIBATTR* a = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&a), S_OK);
    EXPECT_EQ(a->guid, widget::kLibid);
    EXPECT_EQ(a->wMajorVerNum, r.major);
    lib->ReleaseTLibAttr(a);
  }
}

TEST(ModuleTypeLib, RegisteredFromTheModuleAndFoundAgain) {
  RefPtr<ITypeLib> lib;
  std::u16string path = ModulePath();
  ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, lib.Receive()), S_OK);
  RefPtr<ITypeLib> reg;
  ASSERT_EQ(LoadRegTypeLib(widget::kLibid, 1, 0, 0, reg.Receive()), S_OK);  // any registered locale serves
  EXPECT_EQ(reg.get(), lib.get());
  RefPtr<ITypeInfo> info;
  ASSERT_EQ(reg->GetTypeInfoOfGuid(widget::kIidWidget, info.Receive()), S_OK);
  // The lookup could ask for 1.0, but removal names the registered version, 1.3, exactly.
  ASSERT_EQ(UnRegisterTypeLib(widget::kLibid, 1, 3, 0x409, SYS_WIN64), S_OK);
}

}  // namespace
