#include <gtest/gtest.h>
#include <platform.h>

#include <string>

namespace {

const GUID kSample = {0x0F1CAF29, 0xDAC1, 0x4F03, {0xA7, 0x2C, 0xAF, 0x85, 0x9C, 0x5C, 0xEB, 0x19}};

TEST(Guid, TextRoundTrip) {
  OLECHAR buf[39];
  ASSERT_EQ(39, StringFromGUID2(kSample, buf, 39));
  EXPECT_EQ(std::u16string(u"{0F1CAF29-DAC1-4F03-A72C-AF859C5CEB19}"), std::u16string(buf));
  CLSID parsed;
  ASSERT_EQ(S_OK, CLSIDFromString(buf, &parsed));
  EXPECT_TRUE(IsEqualGUID(kSample, parsed));
  // Lower-case hex parses to the same GUID.
  ASSERT_EQ(S_OK, CLSIDFromString(u"{0f1caf29-dac1-4f03-a72c-af859c5ceb19}", &parsed));
  EXPECT_EQ(kSample, parsed);
}

TEST(Guid, BufferTooSmall) {
  OLECHAR buf[39] = {u'x'};
  EXPECT_EQ(0, StringFromGUID2(kSample, buf, 38));
  EXPECT_EQ(u'x', buf[0]);
}

// A malformed braced GUID fails with the fields read before the fault already stored; text
// without a brace is taken for a ProgID, which fails here with the CLSID cleared.
TEST(Guid, MalformedText) {
  const CLSID kFF = {0xffffffff, 0xffff, 0xffff, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
  // kFF with its first fields replaced.
  auto with = [&](uint32_t data1, int fields, uint16_t data2 = 0, uint16_t data3 = 0) {
    GUID g = kFF;
    g.Data1 = data1;
    if (fields > 1) g.Data2 = data2;
    if (fields > 2) g.Data3 = data3;
    return g;
  };
  const struct {
    const char16_t* text;
    GUID after;
  } cases[] = {
      {u"{0F1CAF29-DAC1-4F03-A72C-AF859C5CEB19}x", kSample},
      {u"{0F1CAF29-DAC1-4F03-A72C-AF859C5CEB19AAAAAAAAAAA", kSample},
      {u"{0F1CAF29-DAC1-4F03-A72C-AF859C5CEB19", kSample},
      {u"{0F1CAF29-DAC1-4F03-A72C-AF859C5CEB1}",
       {0x0F1CAF29, 0xDAC1, 0x4F03, {0xA7, 0x2C, 0xAF, 0x85, 0x9C, 0x5C, 0xEB, 0x01}}},
      {u"{0F1CAF29*DAC1-4F03-A72C-AF859C5CEB19}", with(0x0F1CAF29, 1)},
      {u"{0F*CAF29-DAC1-4F03-A72C-AF859C5CEB19}", with(0x0F, 1)},
      {u"{0F", with(0x0F, 1)},
      {u"{0F1CAF29-DAC1-4F03A72C-AF859C5CEB19}", with(0x0F1CAF29, 3, 0xDAC1, 0x4F03)},
      {u"0F1CAF29-DAC1-4F03-A72C-AF859C5CEB19}", GUID_NULL},
      {u"No.Such.ProgId", GUID_NULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    CLSID got = kFF;
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(c.text, &got));
    EXPECT_EQ(c.after, got);
    IID iid = kSample;
    EXPECT_EQ(E_INVALIDARG, IIDFromString(c.text, &iid));
    EXPECT_EQ(kSample, iid) << "IIDFromString leaves its output alone";
  }
  EXPECT_EQ(E_INVALIDARG, CLSIDFromString(u"{}", nullptr));
  CLSID got = kFF;
  EXPECT_EQ(S_OK, CLSIDFromString(nullptr, &got));
  EXPECT_EQ(GUID_NULL, got);
}

TEST(Guid, StringFromClsidAllocates) {
  LPOLESTR s = nullptr;
  ASSERT_EQ(S_OK, StringFromCLSID(kSample, &s));
  EXPECT_EQ(std::u16string(u"{0F1CAF29-DAC1-4F03-A72C-AF859C5CEB19}"), std::u16string(s));
  CoTaskMemFree(s);
}

TEST(Guid, CreatedGuidsAreVersion4AndDistinct) {
  GUID a, b;
  ASSERT_EQ(S_OK, CoCreateGuid(&a));
  ASSERT_EQ(S_OK, CoCreateGuid(&b));
  EXPECT_NE(a, b);
  EXPECT_EQ(0x4000, a.Data3 & 0xf000);
  EXPECT_EQ(0x80, a.Data4[0] & 0xc0);
}

}  // namespace
