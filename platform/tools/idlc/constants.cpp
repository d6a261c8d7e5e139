/*
 * Evaluates integer constant expressions directly from the token stream, without building a tree,
 * and reads default-value literals. Expr takes an operand from Primary and folds in operators by
 * precedence, calling itself for each right side; Primary calls Expr again for parentheses. Work
 * is done in 64 bits, and Int32Expr narrows the result at the end. Names are looked up in
 * constants_, so Define must have run before an expression uses them.
 */
#include "constants.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "diagnostics.h"

namespace idlc {

// Takes bare digits, with no sign or 0x prefix: "1F" goes from 1 to 1 * 16 + 15 = 31. Sixteen
// digits fill 64 bits exactly, so the limit rules out overflow. v may hold a partial value after a
// failure.
bool ParseHex(const std::string& s, uint64_t& v) {
  if (s.empty() || s.size() > 16) return false;
  v = 0;
  for (char c : s) {
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')                     ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')                     ? c - 'A' + 10
                                                         : -1;
    if (d < 0) return false;
    v = v * 16 + d;
  }
  return true;
}

namespace {
// Hex is ruled out first because E is also a hex digit: 0x1E is an integer, 1E3 is not.
bool IsFloatText(const std::string& t) {
  bool hex = t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  return !hex && t.find_first_of(".eE") != std::string::npos;
}
}  // namespace

int64_t ConstantReader::IntegerOf(const Token& t) {
  std::string s = t.text;
  while (!s.empty() && (s.back() == 'L' || s.back() == 'l' || s.back() == 'U' || s.back() == 'u')) s.pop_back();
  uint64_t v = 0;
  bool ok;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    ok = ParseHex(s.substr(2), v);
  } else {
    ok = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (ok) {
      // strtoull reports overflow through errno but does not clear it on success, so an old error
      // would otherwise reject a good number.
      errno = 0;
      v = std::strtoull(s.c_str(), nullptr, 10);
      ok = errno == 0;
    }
  }
  if (!ok || v > uint64_t(INT64_MAX)) Fail(t.line, "invalid number '" + t.text + "'");
  return int64_t(v);
}

int64_t ConstantReader::Primary() {
  Token t = lex_.Next();
  if (t.IsPunct('(')) {
    int64_t v = Expr(0);
    lex_.Expect(')');
    return v;
  }
  // A sign or ~ applies to the next Primary only and so binds tighter than any binary operator: -2
  // + 3 is 1.
  if (t.IsPunct('-')) return -Primary();
  if (t.IsPunct('+')) return Primary();
  if (t.IsPunct('~')) return ~Primary();
  if (t.kind == Token::Number) {
    if (IsFloatText(t.text)) Fail(t.line, "expected an integer but found '" + t.text + "'");
    return IntegerOf(t);
  }
  if (t.kind == Token::Ident) {
    // These names are tested before the map, so a constant defined under one of them has no effect
    // here.
    if (t.text == "TRUE") return 1;
    if (t.text == "FALSE") return 0;
    if (t.text == "VARIANT_TRUE") return -1;
    if (t.text == "VARIANT_FALSE") return 0;
    auto it = constants_.find(t.text);
    if (it == constants_.end()) Fail(t.line, "unknown constant '" + t.text + "'");
    return it->second;
  }
  Fail(t.line, "expected a constant but found " + Lexer::Describe(t));
}

// Returns -1 for a token that cannot continue an expression, such as a comma or a closing bracket.
// A single < or > stands for its shift; Expr checks the second character.
int ConstantReader::Precedence(const Token& t, std::string& op) {
  if (t.kind != Token::Punct) return -1;
  op = t.text;
  switch (t.text[0]) {
    case '|': return 1;
    case '^': return 2;
    case '&': return 3;
    case '<': case '>': return 4;
    case '+': case '-': return 5;
    case '*': case '/': case '%': return 6;
    default: return -1;
  }
}

int64_t ConstantReader::Expr(int minPrec) {
  int64_t lhs = Primary();
  while (true) {
    std::string op;
    const Token& t = lex_.Peek();
    int prec = Precedence(t, op);
    if (prec < 0 || prec < minPrec) return lhs;
    // The line is kept now, and op is already a copy, because t refers to the lexer's lookahead,
    // which later reads overwrite.
    int line = lex_.Next().line;
    if (op == "<" || op == ">") {
      Token second = lex_.Next();  // shifts are written as two characters
      if (second.text != op) Fail(line, "expected '" + op + op + "'");
    }
    // Asking for prec + 1 makes equal operators group to the left: in 10 - 4 - 3 the right side
    // stops at the second minus, giving 6 and then 3.
    int64_t rhs = Expr(prec + 1);
    switch (op[0]) {
      case '|': lhs |= rhs; break;
      case '^': lhs ^= rhs; break;
      case '&': lhs &= rhs; break;
      // Shifting as unsigned drops high bits without signed overflow, and the mask keeps the count
      // within 0 to 63.
      case '<': lhs = int64_t(uint64_t(lhs) << (rhs & 63)); break;
      case '>': lhs >>= (rhs & 63); break;
      case '+': lhs += rhs; break;
      case '-': lhs -= rhs; break;
      case '*': lhs *= rhs; break;
      case '/': case '%':
        if (rhs == 0) Fail(line, "division by zero");
        lhs = op[0] == '/' ? lhs / rhs : lhs % rhs;
        break;
    }
  }
}

int32_t ConstantReader::Int32Expr() {
  int line = lex_.Line();
  int64_t v = Expr(0);
  // Both the signed and the unsigned 32-bit range are accepted; 0xFFFFFFFF passes and is returned
  // as -1.
  if (v < INT32_MIN || v > int64_t(UINT32_MAX)) Fail(line, "constant " + std::to_string(v) + " does not fit in 32 bits");
  return int32_t(uint32_t(v));
}

Literal ConstantReader::ParseLiteral() {
  const Token& t = lex_.Peek();
  Literal lit;
  if (t.kind == Token::String) {
    lit.kind = Literal::String;
    lit.s = lex_.Next().text;
    return lit;
  }
  bool negative = false;
  if (t.IsPunct('-')) {
    // A negative floating-point literal; a negative integer goes through the expression path.
    lex_.Next();
    negative = true;
  }
  const Token& n = lex_.Peek();
  if (n.kind == Token::Number && IsFloatText(n.text)) {
    Token f = lex_.Next();
    char* end = nullptr;
    lit.kind = Literal::Float;
    lit.r = std::strtod(f.text.c_str(), &end);
    // strtod stops at the first character it cannot use, and only a single closing f or F may
    // remain: 1.5f passes, 1.2.3 does not.
    if (*end && !(end[1] == 0 && (*end == 'f' || *end == 'F'))) Fail(f.line, "invalid number '" + f.text + "'");
    if (negative) lit.r = -lit.r;
    return lit;
  }
  lit.kind = Literal::Int;
  lit.i = negative ? -Primary() : Expr(0);
  return lit;
}

}  // namespace idlc
