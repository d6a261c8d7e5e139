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

TEST(Guid, MalformedText) {
  const char16_t* cases[] = {u"0F1CAF29-DAC1-4F03-A72C-AF859C5CEB19", u"{0F1CAF29-DAC1-4F03-A72C-AF859C5CEB1}",
                             u"{0F1CAF29-DAC1-4F03-A72C-AF859C5CEB19}x", u"{0F1CAF29-DAC1-4F03A72C-AF859C5CEB19}",
                             u"{0G1CAF29-DAC1-4F03-A72C-AF859C5CEB19}"};
  for (const char16_t* text : cases) {
    CLSID c = kSample;
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(text, &c));
    EXPECT_EQ(kSample, c);
    IID i = kSample;
    EXPECT_EQ(E_INVALIDARG, IIDFromString(text, &i));
  }
  EXPECT_EQ(E_INVALIDARG, CLSIDFromString(u"{}", nullptr));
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
