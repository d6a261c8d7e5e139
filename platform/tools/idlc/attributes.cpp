/*
 * Reads a bracketed attribute list from the lexer into an Attributes record and stops at the first
 * fault with a CompileError. A name must be allowed by the caller and new to the list before its
 * argument is read. The text of uuid and version is taken raw from the lexer, numbers and default
 * values go through the ConstantReader, and the rest use ordinary tokens. A flag takes no
 * argument, so recording its name is all that happens to it.
 */
#include "attributes.h"

#include <algorithm>
#include <cctype>

#include "diagnostics.h"

namespace idlc {

bool Attributes::Has(const char* name) const { return std::find(names.begin(), names.end(), name) != names.end(); }

namespace {

// Consulted only to word the error for a name outside `allowed`: a listed name is reported as
// misplaced, another one as unknown. What is accepted depends on `allowed` alone.
const std::set<std::string> kFlagAttrs = {"object",  "dual",   "oleautomation", "nonextensible", "hidden",
                                          "restricted", "propget", "propput", "propputref", "in",
                                          "out",     "retval", "optional",      "source",        "default",
                                          "local"};

// Takes the 8-4-4-4-12 form, with or without double quotes around it, and no braces. On failure g
// may be partly filled, so use it only after true.
bool ParseGuidText(std::string s, GUID& g) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  uint64_t v;
  if (!ParseHex(s.substr(0, 8), v)) return false;
  g.Data1 = uint32_t(v);
  if (!ParseHex(s.substr(9, 4), v)) return false;
  g.Data2 = uint16_t(v);
  if (!ParseHex(s.substr(14, 4), v)) return false;
  g.Data3 = uint16_t(v);
  // Joining the last two groups gives 16 hex digits, two for each byte of Data4: i = 2 reads
  // characters 4 and 5, the first two after the last dash.
  std::string tail = s.substr(19, 4) + s.substr(24, 12);
  for (int i = 0; i < 8; ++i) {
    if (!ParseHex(tail.substr(i * 2, 2), v)) return false;
    g.Data4[i] = uint8_t(v);
  }
  return true;
}

}  // namespace

Attributes ParseAttributes(Lexer& lex, ConstantReader& constants, const std::set<std::string>& allowed,
                           const char* where) {
  Attributes a;
  a.line = lex.Line();
  if (!lex.Accept('[')) return a;
  // At least one name must follow the bracket and each comma, so `[]` and `[in,]` are both errors.
  do {
    Token name = lex.ExpectIdent("an attribute");
    const std::string& n = name.text;
    if (!allowed.count(n)) {
      bool known = kFlagAttrs.count(n) || n == "uuid" || n == "version" || n == "helpstring" || n == "lcid" ||
                   n == "id" || n == "defaultvalue" || n == "pointer_default";
      if (!known) Fail(name.line, "unknown attribute '" + n + "'");
      Fail(name.line, "attribute '" + n + "' is not allowed on " + where);
    }
    if (a.Has(n.c_str())) Fail(name.line, "duplicate attribute '" + n + "'");
    a.names.push_back(n);
    if (n == "uuid") {
      lex.Expect('(');
      int line;
      // The raw read must come straight after Expect: peeking first would pull part of the text
      // into a token, and RawUntil then throws.
      std::string raw = lex.RawUntil(')', line);
      GUID g;
      if (!ParseGuidText(raw, g)) Fail(line, "malformed uuid '" + raw + "'");
      a.uuid = g;
      lex.Expect(')');
    } else if (n == "version") {
      lex.Expect('(');
      int line;
      std::string raw = lex.RawUntil(')', line);
      size_t dot = raw.find('.');
      // Without a dot, substr(0, npos) takes the whole text: "2" gives major 2 and minor 0.
      // "1.2.3" leaves "2.3" as the minor, which the digit test rejects.
      std::string major = raw.substr(0, dot), minor = dot == std::string::npos ? "0" : raw.substr(dot + 1);
      // The length limit keeps std::stoul from overflowing, and the test for empty text keeps it
      // from throwing. "70000" passes here and then fails the 0xFFFF check.
      auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 5 &&
               std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
      };
      if (!digits(major) || !digits(minor) || std::stoul(major) > 0xFFFF || std::stoul(minor) > 0xFFFF)
        Fail(line, "malformed version '" + raw + "'");
      a.major = WORD(std::stoul(major));
      a.minor = WORD(std::stoul(minor));
      a.hasVersion = true;
      lex.Expect(')');
    } else if (n == "helpstring") {
      lex.Expect('(');
      a.helpstring = lex.ExpectString("a string").text;
      lex.Expect(')');
    } else if (n == "id") {
      lex.Expect('(');
      a.id = constants.Int32Expr();
      lex.Expect(')');
    } else if (n == "lcid") {
      // The argument is optional here: a bare lcid leaves a.lcid untouched, and only Has shows
      // that it was present.
      if (lex.Accept('(')) {
        a.lcid = uint32_t(constants.Int32Expr());
        lex.Expect(')');
      }
    } else if (n == "defaultvalue") {
      lex.Expect('(');
      a.defaultValue = constants.ParseLiteral();
      lex.Expect(')');
    } else if (n == "pointer_default") {
      lex.Expect('(');
      Token kind = lex.ExpectIdent("unique, ref or ptr");
      if (kind.text != "unique" && kind.text != "ref" && kind.text != "ptr")
        Fail(kind.line, "pointer_default takes unique, ref or ptr");
      lex.Expect(')');
    }
  } while (lex.Accept(','));
  lex.Expect(']');
  return a;
}

}  // namespace idlc
