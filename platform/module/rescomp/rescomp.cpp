// platform_rescomp: compiles a module's resources into a C++ source whose static constructor
// registers them with the platform.
//   platform_rescomp <manifest> <output.cpp>
// Manifest lines: TYPELIB <id> <file> | REGISTRY <id> <file> | STRINGTABLE <file> | VERSION <file>
//                 | DIALOG <id> <file> | RESOURCE <type> <name> <file>
// (a type or name that is all digits is an integer id).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "nls/utf8.h"

namespace {

struct Resource {
  std::string type;  // digits for an integer type
  std::string name;  // digits for an integer name
  std::vector<uint8_t> data;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "cannot read");
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  std::string text(bytes.begin(), bytes.end());
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  std::istringstream s(text);
  std::string line;
  while (std::getline(s, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

unsigned long Number(const std::string& s, const std::string& where) {
  try {
    size_t used = 0;
    unsigned long v = std::stoul(s, &used, 0);
    if (used != s.size()) Fail(where, "not a number: " + s);
    return v;
  } catch (const std::logic_error&) {
    Fail(where, "not a number: " + s);
  }
}

long SignedNumber(const std::string& s, const std::string& where) {
  try {
    size_t used = 0;
    long v = std::stol(s, &used, 0);
    if (used != s.size()) Fail(where, "not a number: " + s);
    return v;
  } catch (const std::logic_error&) {
    Fail(where, "not a number: " + s);
  }
}

// Words of a line; "..." is one word with "" for a quote.
std::vector<std::string> Words(const std::string& line, const std::string& where) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    std::string w;
    if (line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) Fail(where, "unterminated string");
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            w.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        w.push_back(line[i++]);
      }
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w.push_back(line[i++]);
    }
    words.push_back(w);
  }
  return words;
}

class Writer {
 public:
  void Word(uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Dword(uint32_t v) {
    Word(static_cast<uint16_t>(v));
    Word(static_cast<uint16_t>(v >> 16));
  }
  void Text(const std::string& utf8) {
    for (char16_t c : platform::nls::ToUtf16(utf8)) Word(c);
    Word(0);
  }
  void Align4() {
    while (b.size() % 4) b.push_back(0);
  }
  void Bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
  std::vector<uint8_t> b;
};

bool Comment(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  return i == std::string::npos || line[i] == '#';
}

// "<id> <text>" lines; \n, \t and \\ escapes. Blocks of 16 as RT_STRING.
std::vector<Resource> StringTable(const std::string& path) {
  std::map<unsigned, std::u16string> strings;
  int n = 0;
  for (const std::string& line : Lines(path)) {
    ++n;
    std::string where = path + ":" + std::to_string(n);
    if (Comment(line)) continue;
    size_t start = line.find_first_not_of(" \t");
    size_t sp = line.find_first_of(" \t", start);
    std::string id = line.substr(start, sp == std::string::npos ? std::string::npos : sp - start);
    std::string text = sp == std::string::npos ? std::string() : line.substr(sp + 1);
    std::string unescaped;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) {
        char e = text[++i];
        unescaped.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
      } else {
        unescaped.push_back(text[i]);
      }
    }
    unsigned long v = Number(id, where);
    if (v > 0xFFFF) Fail(where, "string id above 65535");
    if (!strings.emplace(static_cast<unsigned>(v), platform::nls::ToUtf16(unescaped)).second)
      Fail(where, "string id given twice");
  }
  std::map<unsigned, std::vector<std::u16string>> blocks;
  for (const auto& s : strings) {
    auto& block = blocks[s.first >> 4];
    block.resize(16);
    block[s.first & 15] = s.second;
  }
  std::vector<Resource> out;
  for (const auto& b : blocks) {
    Writer w;
    for (const std::u16string& s : b.second) {
      if (s.size() > 0xFFFF) Fail(path, "string too long");
      w.Word(static_cast<uint16_t>(s.size()));
      for (char16_t c : s) w.Word(c);
    }
    out.push_back({"6", std::to_string(b.first + 1), w.b});
  }
  return out;
}

// A block of a version resource: length, value length, type, key, value, children.
std::vector<uint8_t> VersionBlock(const std::string& key, const std::vector<uint8_t>& value, uint16_t valueLength,
                                  uint16_t type, const std::vector<std::vector<uint8_t>>& children) {
  Writer w;
  w.Word(0);
  w.Word(valueLength);
  w.Word(type);
  w.Text(key);
  w.Align4();
  w.Bytes(value);
  for (const auto& c : children) {
    w.Align4();
    w.Bytes(c);
  }
  uint16_t len = static_cast<uint16_t>(w.b.size());
  w.b[0] = static_cast<uint8_t>(len);
  w.b[1] = static_cast<uint8_t>(len >> 8);
  return w.b;
}

// FILEVERSION a.b.c.d, PRODUCTVERSION a.b.c.d, VALUE <name> "<text>".
Resource Version(const std::string& path) {
  uint32_t fileVer[2] = {0, 0}, prodVer[2] = {0, 0};
  std::vector<std::vector<uint8_t>> strings;
  int n = 0;
  for (const std::string& line : Lines(path)) {
    ++n;
    std::string where = path + ":" + std::to_string(n);
    if (Comment(line)) continue;
    std::vector<std::string> w = Words(line, where);
    if ((w[0] == "FILEVERSION" || w[0] == "PRODUCTVERSION") && w.size() == 2) {
      unsigned long part[4] = {0, 0, 0, 0};
      std::istringstream s(w[1]);
      std::string p;
      int k = 0;
      while (std::getline(s, p, '.')) {
        if (k == 4) Fail(where, "more than four version numbers");
        part[k++] = Number(p, where);
      }
      uint32_t* v = w[0] == "FILEVERSION" ? fileVer : prodVer;
      v[0] = static_cast<uint32_t>((part[0] << 16) | (part[1] & 0xFFFF));
      v[1] = static_cast<uint32_t>((part[2] << 16) | (part[3] & 0xFFFF));
    } else if (w[0] == "VALUE" && w.size() == 3) {
      Writer value;
      value.Text(w[2]);
      strings.push_back(VersionBlock(w[1], value.b, static_cast<uint16_t>(value.b.size() / 2), 1, {}));
    } else {
      Fail(where, "expected FILEVERSION, PRODUCTVERSION or VALUE");
    }
  }
  Writer fixed;
  fixed.Dword(0xFEEF04BD);
  fixed.Dword(0x00010000);
  fixed.Dword(fileVer[0]);
  fixed.Dword(fileVer[1]);
  fixed.Dword(prodVer[0]);
  fixed.Dword(prodVer[1]);
  fixed.Dword(0x3F);       // flags mask
  fixed.Dword(0);          // flags
  fixed.Dword(0x00040004); // VOS_NT_WINDOWS32
  fixed.Dword(2);          // VFT_DLL
  fixed.Dword(0);
  fixed.Dword(0);
  fixed.Dword(0);
  Writer translation;
  translation.Dword(0x04B00409);
  std::vector<uint8_t> table = VersionBlock("040904b0", {}, 0, 1, strings);
  std::vector<uint8_t> sfi = VersionBlock("StringFileInfo", {}, 0, 1, {table});
  std::vector<uint8_t> var = VersionBlock("Translation", translation.b, 4, 0, {});
  std::vector<uint8_t> vfi = VersionBlock("VarFileInfo", {}, 0, 1, {var});
  return {"16", "1", VersionBlock("VS_VERSION_INFO", fixed.b, 52, 0, {sfi, vfi})};
}

uint16_t ControlClassAtom(const std::string& c) {
  static const std::map<std::string, uint16_t> atoms = {{"Button", 0x80},  {"Edit", 0x81},      {"Static", 0x82},
                                                        {"ListBox", 0x83}, {"ScrollBar", 0x84}, {"ComboBox", 0x85}};
  auto it = atoms.find(c);
  return it == atoms.end() ? 0 : it->second;
}

// DIALOG x y cx cy; STYLE n; EXSTYLE n; CAPTION "t"; FONT pt "face";
// CONTROL "text" id class style x y cx cy  ->  a DLGTEMPLATE with its DLGITEMTEMPLATEs.
std::vector<uint8_t> Dialog(const std::string& path) {
  long rect[4] = {0, 0, 0, 0};
  uint32_t style = 0x80C80080, exStyle = 0;  // WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME
  std::string caption, face;
  long points = -1;
  struct Control {
    std::string text, cls;
    uint16_t id;
    uint32_t style;
    long rect[4];
  };
  std::vector<Control> controls;
  bool seen = false;
  int n = 0;
  for (const std::string& line : Lines(path)) {
    ++n;
    std::string where = path + ":" + std::to_string(n);
    if (Comment(line)) continue;
    std::vector<std::string> w = Words(line, where);
    if (w[0] == "DIALOG" && w.size() == 5) {
      for (int i = 0; i < 4; ++i) rect[i] = SignedNumber(w[1 + i], where);
      seen = true;
    } else if (w[0] == "STYLE" && w.size() == 2) {
      style = static_cast<uint32_t>(Number(w[1], where));
    } else if (w[0] == "EXSTYLE" && w.size() == 2) {
      exStyle = static_cast<uint32_t>(Number(w[1], where));
    } else if (w[0] == "CAPTION" && w.size() == 2) {
      caption = w[1];
    } else if (w[0] == "FONT" && w.size() == 3) {
      points = SignedNumber(w[1], where);
      face = w[2];
    } else if (w[0] == "CONTROL" && w.size() == 9) {
      Control c;
      c.text = w[1];
      c.id = static_cast<uint16_t>(Number(w[2], where));
      c.cls = w[3];
      c.style = static_cast<uint32_t>(Number(w[4], where));
      for (int i = 0; i < 4; ++i) c.rect[i] = SignedNumber(w[5 + i], where);
      controls.push_back(c);
    } else {
      Fail(where, "expected DIALOG, STYLE, EXSTYLE, CAPTION, FONT or CONTROL");
    }
  }
  if (!seen) Fail(path, "no DIALOG line");
  if (points >= 0) style |= 0x40;  // DS_SETFONT
  Writer w;
  w.Dword(style);
  w.Dword(exStyle);
  w.Word(static_cast<uint16_t>(controls.size()));
  for (long v : rect) w.Word(static_cast<uint16_t>(v));
  w.Word(0);  // no menu
  w.Word(0);  // the standard dialog class
  w.Text(caption);
  if (points >= 0) {
    w.Word(static_cast<uint16_t>(points));
    w.Text(face);
  }
  for (const Control& c : controls) {
    w.Align4();
    w.Dword(c.style);
    w.Dword(0);
    for (long v : c.rect) w.Word(static_cast<uint16_t>(v));
    w.Word(c.id);
    if (uint16_t atom = ControlClassAtom(c.cls)) {
      w.Word(0xFFFF);
      w.Word(atom);
    } else {
      w.Text(c.cls);
    }
    w.Text(c.text);
    w.Word(0);  // no creation data
  }
  return w.b;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void WriteName(std::ostream& out, const std::string& var, const std::string& name) {
  out << "const char16_t " << var << "[] = {";
  for (char16_t c : platform::nls::ToUtf16(Upper(name))) out << static_cast<unsigned>(c) << ", ";
  out << "0};\n";
}

void Write(const std::vector<Resource>& resources, const std::string& path) {
  std::ostringstream out;
  out << "// Generated by platform_rescomp; do not edit.\n#include <platform/module.h>\n\nnamespace {\n\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    out << "alignas(8) const unsigned char data" << i << "[] = {";
    for (size_t k = 0; k < r.data.size(); ++k) {
      if (k % 24 == 0) out << "\n ";
      out << ' ' << static_cast<unsigned>(r.data[k]) << ',';
    }
    if (r.data.empty()) out << "0";
    out << "};\n";
    if (!IsNumber(r.type)) WriteName(out, "type" + std::to_string(i), r.type);
    if (!IsNumber(r.name)) WriteName(out, "name" + std::to_string(i), r.name);
  }
  out << "\nconst platform::ResourceEntry entries[] = {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    std::string s = std::to_string(i);
    out << "    {" << (IsNumber(r.type) ? "nullptr, " + r.type : "type" + s + ", 0") << ", "
        << (IsNumber(r.name) ? "nullptr, " + r.name : "name" + s + ", 0") << ", data" << s << ", "
        << r.data.size() << "},\n";
  }
  if (resources.empty()) out << "    {nullptr, 0, nullptr, 0, nullptr, 0},\n";
  out << "};\n\nconst platform::ResourceTable table = {entries, " << resources.size() << "};\n\n"
      << "// Registered while the module is loaded, before its DllMain runs.\n"
      << "struct Registration {\n"
      << "  Registration() { platform::RegisterModuleResources(&table, &table); }\n"
      << "  ~Registration() { platform::UnregisterModuleResources(&table); }\n"
      << "} registration;\n\n}  // namespace\n";
  // Written only when it changed, so an unchanged module is not rebuilt.
  std::ifstream old(path, std::ios::binary);
  std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  if (previous == out.str()) return;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << out.str();
  if (!f) Fail(path, "cannot write");
}

void CheckId(const std::string& s, const std::string& where) {
  if (IsNumber(s) && Number(s, where) > 0xFFFF) Fail(where, "id above 65535");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: platform_rescomp <manifest> <output.cpp>\n";
    return 2;
  }
  try {
    std::vector<Resource> resources;
    int n = 0;
    for (const std::string& line : Lines(argv[1])) {
      ++n;
      std::string where = std::string(argv[1]) + ":" + std::to_string(n);
      if (Comment(line)) continue;
      std::vector<std::string> w = Words(line, where);
      if ((w[0] == "TYPELIB" || w[0] == "REGISTRY") && w.size() == 3) {
        CheckId(w[1], where);
        resources.push_back({w[0], w[1], ReadFile(w[2])});
      } else if (w[0] == "DIALOG" && w.size() == 3) {
        CheckId(w[1], where);
        resources.push_back({"5", w[1], Dialog(w[2])});
      } else if (w[0] == "STRINGTABLE" && w.size() == 2) {
        for (Resource& r : StringTable(w[1])) resources.push_back(std::move(r));
      } else if (w[0] == "VERSION" && w.size() == 2) {
        resources.push_back(Version(w[1]));
      } else if (w[0] == "RESOURCE" && w.size() == 4) {
        CheckId(w[1], where);
        CheckId(w[2], where);
        resources.push_back({w[1], w[2], ReadFile(w[3])});
      } else {
        Fail(where, "unknown resource line");
      }
    }
    Write(resources, argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "platform_rescomp: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
