// Key and value names: case folding, path splitting and UTF conversions.
#include "registry/names.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace platform::registry {

std::u16string FoldName(const std::u16string& name) {
  std::u16string out;
  out.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    UChar32 c;
    U16_NEXT(name.data(), i, name.size(), c);
    UChar32 u = u_toupper(c);
    if (U_IS_BMP(u)) {
      out.push_back(char16_t(u));
    } else {
      out.push_back(U16_LEAD(u));
      out.push_back(U16_TRAIL(u));
    }
  }
  return out;
}

LONG SplitPath(LPCWSTR path, std::vector<std::u16string>* parts) {
  parts->clear();
  if (!path || !*path) return ERROR_SUCCESS;
  if (*path == u'\\') return ERROR_BAD_PATHNAME;
  const char16_t* end = path + std::char_traits<char16_t>::length(path);
  while (end > path && end[-1] == u'\\') --end;  // trailing backslashes name the key itself
  for (const char16_t* p = path; p < end;) {
    const char16_t* next = std::find(p, end, u'\\');
    if (next == p) return ERROR_BAD_PATHNAME;  // an empty name inside the path
    if (size_t(next - p) > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    parts->emplace_back(p, next);
    p = next == end ? end : next + 1;
  }
  return ERROR_SUCCESS;
}

std::u16string FromUtf8(const std::string& s) {
  std::u16string out(s.size() + 1, u'\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), int32_t(out.size()), &len, s.data(), int32_t(s.size()), 0xFFFD, nullptr,
                       &err);
  out.resize(U_SUCCESS(err) ? size_t(len) : 0);
  return out;
}

std::string ToUtf8(const std::u16string& s) {
  std::string out(s.size() * 3 + 1, '\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), int32_t(out.size()), &len, s.data(), int32_t(s.size()), 0xFFFD, nullptr, &err);
  out.resize(U_SUCCESS(err) ? size_t(len) : 0);
  return out;
}

}  // namespace platform::registry
