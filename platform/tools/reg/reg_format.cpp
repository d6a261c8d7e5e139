// Text forms of registry values for the reg tool.
#include "reg_format.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace reg_tool {
namespace {

struct TypeEntry {
  DWORD type;
  const char* name;
};
// Searched in both directions, by TypeName and TypeFromName. A type that is not listed here is
// shown as a decimal number and cannot be chosen by name.
const TypeEntry kTypes[] = {
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

// The text of UTF-16 data up to its first terminator.
std::u16string DataText(const std::vector<BYTE>& data) {
  // Rounds down, so an odd last byte is dropped. Registry data need not be terminated; without a
  // terminator all of it is taken as text.
  std::u16string s(data.size() / 2, u'\0');
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
  if (size_t nul = s.find(u'\0'); nul != std::u16string::npos) s.resize(nul);
  return s;
}

// Splits at the terminators: a, NUL, b, NUL, NUL gives "a" and "b". Data that ends without a
// terminator still yields its last string.
std::vector<std::u16string> MultiStrings(const std::vector<BYTE>& data) {
  std::u16string s(data.size() / 2, u'\0');
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
  std::vector<std::u16string> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t nul = s.find(u'\0', start);
    if (nul == std::u16string::npos) nul = s.size();
    if (nul == start) break;  // the closing empty string
    out.push_back(s.substr(start, nul - start));
    start = nul + 1;
  }
  return out;
}

// Bytes 34 12 give 0x1234; missing high bytes count as zero and bytes beyond n are ignored. n must
// not exceed 8, or the shift would reach the width of the result.
uint64_t LittleEndian(const std::vector<BYTE>& data, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n && i < data.size(); ++i) v |= uint64_t(data[i]) << (8 * i);
  return v;
}

std::string Hex(const std::vector<BYTE>& data) {
  std::string out;
  char buf[3];
  for (BYTE b : data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

// Escapes backslashes and quotes, so C:\a is written as "C:\\a" within quotes.
std::u16string Quoted(const std::u16string& s) {
  std::u16string out = u"\"";
  for (char16_t c : s) {
    if (c == u'\\' || c == u'"') out += u'\\';
    out += c;
  }
  return out + u"\"";
}

// hex(type):xx,xx,... with regedit's continuation lines: a line stops before column 80.
std::u16string HexLine(std::u16string line, const char16_t* prefix, const std::vector<BYTE>& data) {
  line += prefix;
  // The first line is counted from the value's name, so a long name leaves less room for bytes on
  // it.
  size_t line_start = 0;
  char buf[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", data[i]);
    line += char16_t(buf[0]);
    line += char16_t(buf[1]);
    if (i + 1 < data.size()) {
      line += u',';
      // Checked only behind a comma, so the last byte is never followed by a continuation. A
      // continuation line starts with 2 spaces and breaks after 25 bytes, at 2 + 25 * 3 = 77
      // characters, before the backslash. Setting line_start 2 back counts the new line's indent.
      if (line.size() - line_start > 76) {
        line += u"\\\r\n  ";
        line_start = line.size() - 2;
      }
    }
  }
  return line;
}

bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty()) {
    *out = 0;
    return true;
  }
  errno = 0;
  char* end = nullptr;
  // The base is chosen here rather than by strtoull, which would read a leading zero as octal:
  // "010" is 10, not 8.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  // strtoull accepts a minus sign and wraps the number, so "-1" would pass as the largest value.
  // errno catches overflow, and *end catches characters left over, as in "12a" or a bare "0x".
  if (errno || *end || text[0] == '-' || v > max) return false;
  *out = v;
  return true;
}

void AppendWide(const std::u16string& s, std::vector<BYTE>* out) {
  const BYTE* p = reinterpret_cast<const BYTE*>(s.c_str());
  // The extra unit is the terminator that c_str() guarantees, so an empty string still adds two
  // zero bytes.
  out->insert(out->end(), p, p + (s.size() + 1) * 2);
}

}  // namespace

// Calls the conversion twice, to measure and then to fill. The length is passed explicitly, so no
// terminator is counted. Empty input returns early because the call treats a length of 0 as an
// error; a failed measurement gives an empty string.
std::string Utf8(const std::u16string& s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string Wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::u16string out(n > 0 ? size_t(n) : 0, u'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
  return out;
}

std::string TypeName(DWORD type) {
  for (const TypeEntry& t : kTypes) {
    if (t.type == type) return t.name;
  }
  return std::to_string(type);
}

bool TypeFromName(const std::string& name, DWORD* type) {
  for (const TypeEntry& t : kTypes) {
    if (strcasecmp(t.name, name.c_str()) == 0) {
      *type = t.type;
      return true;
    }
  }
  return false;
}

std::string QueryData(DWORD type, const std::vector<BYTE>& data) {
  char buf[32];
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return Utf8(DataText(data));
    case REG_DWORD:
      std::snprintf(buf, sizeof buf, "0x%x", unsigned(LittleEndian(data, 4)));
      return buf;
    case REG_DWORD_BIG_ENDIAN: {
      uint32_t v = 0;
      // The first byte is the highest: 00 00 01 00 gives 0x100.
      for (size_t i = 0; i < 4 && i < data.size(); ++i) v = (v << 8) | data[i];
      std::snprintf(buf, sizeof buf, "0x%x", unsigned(v));
      return buf;
    }
    case REG_QWORD:
      std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(LittleEndian(data, 8)));
      return buf;
    case REG_MULTI_SZ: {
      std::string out;
      // Joins with a visible backslash and zero, the same two characters ParseData splits at by
      // default, so the output can be given to add again.
      for (const std::u16string& s : MultiStrings(data)) out += (out.empty() ? "" : "\\0") + Utf8(s);
      return out;
    }
    default: return Hex(data);
  }
}

std::u16string ExportLine(const std::u16string& name, DWORD type, const std::vector<BYTE>& data) {
  std::u16string line = name.empty() ? u"@=" : Quoted(name) + u"=";
  // True only if the sole terminator is at the very end. "ab" has 6 bytes and 2 * 2 + 2 = 6 fits;
  // a, NUL, b, NUL has 8 bytes but its text ends after a, and 4 is not 8. Such data is exported as
  // hex, because the quoted form would lose what follows the first terminator.
  bool terminated_text = data.size() % 2 == 0 && data.size() >= 2 && data[data.size() - 1] == 0 &&
                         data[data.size() - 2] == 0 && DataText(data).size() * 2 + 2 == data.size();
  if (type == REG_SZ && (terminated_text || data.empty())) return line + Quoted(DataText(data));
  // A REG_DWORD of another size falls through to the hex form, which keeps its exact bytes.
  if (type == REG_DWORD && data.size() == 4) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", unsigned(LittleEndian(data, 4)));
    std::u16string hex(buf, buf + 8);
    return line + u"dword:" + hex;
  }
  if (type == REG_BINARY) return HexLine(line, u"hex:", data);
  char prefix[16];
  // The type number is in hexadecimal: REG_EXPAND_SZ gives hex(2): and REG_QWORD gives hex(b):.
  std::snprintf(prefix, sizeof prefix, "hex(%x):", unsigned(type));
  std::u16string p(prefix, prefix + std::strlen(prefix));
  return HexLine(line, p.c_str(), data);
}

// Builds the bytes to store from the command line text. *out is cleared first and may hold part of
// the result when false is returned, so it is valid only on success.
bool ParseData(DWORD type, const std::string& text, const std::string& separator, std::vector<BYTE>* out) {
  out->clear();
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: AppendWide(Wide(text), out); return true;
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
      uint64_t v;
      if (!ParseUnsigned(text, 0xffffffffu, &v)) return false;
      // For 1 this gives 01 00 00 00 as REG_DWORD and 00 00 00 01 as big endian.
      for (int i = 0; i < 4; ++i) out->push_back(BYTE(v >> (type == REG_DWORD ? 8 * i : 8 * (3 - i))));
      return true;
    }
    case REG_QWORD: {
      uint64_t v;
      if (!ParseUnsigned(text, ~uint64_t(0), &v)) return false;
      for (int i = 0; i < 8; ++i) out->push_back(BYTE(v >> (8 * i)));
      return true;
    }
    case REG_MULTI_SZ: {
      // The default separator is a backslash followed by the digit zero, not a NUL character.
      std::string sep = separator.empty() ? "\\0" : separator;
      size_t start = 0;
      while (!text.empty()) {
        size_t at = text.find(sep, start);
        std::string part = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        // This also refuses a separator at the end, since the part behind it is empty.
        if (part.empty()) return false;  // reg.exe refuses empty strings inside a list
        AppendWide(Wide(part), out);
        if (at == std::string::npos) break;
        start = at + sep.size();
      }
      // The closing empty string of the list; for empty text it is the whole value.
      out->push_back(0);
      out->push_back(0);
      return true;
    }
    default: {  // REG_BINARY, REG_NONE and numbered types: hex digits
      if (text.size() % 2) return false;
      for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        long b = std::strtol(pair, &end, 16);
        // strtol skips leading blanks and takes a sign, so " 1" and "+1" would pass without the
        // test of the first character. *end catches a bad second one, as in "1g".
        if (*end || !isxdigit(static_cast<unsigned char>(pair[0]))) return false;
        out->push_back(BYTE(b));
      }
      return true;
    }
  }
}

}  // namespace reg_tool
