// The binary form: a round trip keeps everything, and damaged data is refused without reading
// outside the buffer.
#include <gtest/gtest.h>

#include <random>

#include "support/temp_dir.h"
#include "typelib/interface_description.h"
#include "typelib/typelib_data.h"
#include "widget_fixture.h"

namespace tlb = platform::tlb;

namespace {

bool IsTypeError(HRESULT hr) { return hr == TYPE_E_INVDATAREAD || hr == TYPE_E_UNSUPFORMAT; }

TEST(TypeLibData, RoundTripKeepsEveryField) {
  tlb::TypeLib lib = widget::MakeLibrary();
  std::vector<uint8_t> blob = tlb::Serialize(lib);
  tlb::TypeLib back;
  ASSERT_EQ(tlb::Deserialize(blob.data(), blob.size(), back), S_OK);
  EXPECT_EQ(tlb::Serialize(back), blob);
  EXPECT_EQ(back.libid, widget::kLibid);
  EXPECT_EQ(back.name, u"WidgetLib");
  EXPECT_EQ(back.minorVersion, 3);
  ASSERT_EQ(back.types.size(), lib.types.size());
  const tlb::Func& add = back.types[widget::kTypeWidget].funcs[0];
  EXPECT_EQ(add.name, u"Add");
  EXPECT_EQ(add.vtableSlot, 9);
  EXPECT_EQ(add.params[1].defaultValue.vt, VT_I4);
  EXPECT_EQ(add.params[1].defaultValue.i, 10);
  const tlb::TypeDesc& peer = back.types[widget::kTypeWidget].funcs[5].params[0].type;
  ASSERT_EQ(peer.vt, VT_PTR);
  ASSERT_EQ(peer.inner->vt, VT_PTR);
  EXPECT_EQ(peer.inner->inner->vt, VT_USERDEFINED);
  EXPECT_EQ(peer.inner->inner->href, tlb::LocalRef(widget::kTypeBase));
  EXPECT_EQ(back.imports[0].guid, IID_IDispatch);
}

TEST(TypeLibData, EveryTruncationIsRefused) {
  std::vector<uint8_t> blob = tlb::Serialize(widget::MakeLibrary());
  for (size_t n = 0; n < blob.size(); ++n) {
    tlb::TypeLib out;
    out.name = u"untouched";
    HRESULT hr = tlb::Deserialize(blob.data(), n, out);
    ASSERT_TRUE(IsTypeError(hr)) << "length " << n << " hr " << std::hex << hr;
    ASSERT_EQ(out.name, u"untouched");
  }
  // Trailing bytes are damage too.
  blob.push_back(0);
  tlb::TypeLib out;
  EXPECT_EQ(tlb::Deserialize(blob.data(), blob.size(), out), TYPE_E_INVDATAREAD);
}

TEST(TypeLibData, DamagedBytesNeverCrash) {
  const std::vector<uint8_t> blob = tlb::Serialize(widget::MakeLibrary());
  std::mt19937 rng(1234);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = blob;
    int flips = 1 + int(rng() % 4);
    for (int i = 0; i < flips; ++i) bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
    tlb::TypeLib out;
    HRESULT hr = tlb::Deserialize(bad.data(), bad.size(), out);
    ASSERT_TRUE(hr == S_OK || IsTypeError(hr)) << std::hex << hr;
    if (hr != S_OK) continue;
    // What is accepted is usable: it describes and writes back into a form that reads again.
    platform::typelib::InterfaceDescription d;
    platform::typelib::DescribeInterface(out, widget::kIidWidget, d);
    std::vector<uint8_t> again = tlb::Serialize(out);
    tlb::TypeLib back;
    ASSERT_EQ(tlb::Deserialize(again.data(), again.size(), back), S_OK);
  }
}

TEST(TypeLibData, HeaderAndReferenceErrors) {
  std::vector<uint8_t> blob = tlb::Serialize(widget::MakeLibrary());
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    HRESULT expected;
  } cases[] = {
      {"magic", 0, 'X', TYPE_E_UNSUPFORMAT},
      {"format version", 4, 9, TYPE_E_UNSUPFORMAT},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = blob;
    bad[c.offset] = c.value;
    tlb::TypeLib out;
    EXPECT_EQ(tlb::Deserialize(bad.data(), bad.size(), out), c.expected) << c.what;
  }
  tlb::TypeLib out;
  EXPECT_EQ(tlb::Deserialize(nullptr, 0, out), TYPE_E_UNSUPFORMAT);

  // A reference to a type or an import that does not exist.
  for (HREFTYPE href : {HREFTYPE(99), tlb::ImportRefOf(7)}) {
    tlb::TypeLib lib = widget::MakeLibrary();
    lib.types[widget::kTypeWidget].impls[0].href = href;
    std::vector<uint8_t> b = tlb::Serialize(lib);
    EXPECT_EQ(tlb::Deserialize(b.data(), b.size(), out), TYPE_E_INVDATAREAD) << std::hex << href;
  }
}

TEST(TypeLibData, LoadTypeLibRefusesDamagedFiles) {
  testing_support::TempDir dir;
  std::vector<uint8_t> blob = tlb::Serialize(widget::MakeLibrary());
  for (size_t n : {size_t(0), size_t(3), size_t(8), blob.size() / 2, blob.size() - 1}) {
    std::string path = dir.path() + "/cut" + std::to_string(n) + ".tlb";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(blob.data(), 1, n, f);
    std::fclose(f);
    ITypeLib* lib = reinterpret_cast<ITypeLib*>(0xdeadbeef);
    std::u16string p(path.begin(), path.end());
    HRESULT hr = LoadTypeLib(p.c_str(), &lib);
    EXPECT_TRUE(IsTypeError(hr)) << n << " " << std::hex << hr;
    EXPECT_EQ(lib, nullptr);
  }
  ITypeLib* lib = nullptr;
  EXPECT_EQ(LoadTypeLib(u"/no/such/file.tlb", &lib), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLib(u"/no/such/file.tlb", nullptr), E_INVALIDARG);
}

}  // namespace
