// Integer constant expressions (enumeration values, ids) and the literals of defaultvalue.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "lexer.h"
#include "model.h"

namespace idlc {

bool ParseHex(const std::string& s, uint64_t& v);

class ConstantReader {
 public:
  explicit ConstantReader(Lexer& lex) : lex_(lex) {}

  // An expression of integers, earlier enumeration constants, ( ) and the C operators
  // | ^ & << >> + - * / % ~, binding at least as tightly as `minPrec`.
  int64_t Expr(int minPrec = 0);
  // An expression whose value fits in 32 bits, signed or unsigned; returned as signed.
  int32_t Int32Expr();
  // A string, a floating-point number or an integer expression.
  Literal ParseLiteral();

  bool Defines(const std::string& name) const { return constants_.count(name) != 0; }
  void Define(const std::string& name, int64_t value) { constants_[name] = value; }

 private:
  int64_t IntegerOf(const Token& t);
  int64_t Primary();
  static int Precedence(const Token& t, std::string& op);

  Lexer& lex_;
  std::map<std::string, int64_t> constants_;  // every enumeration constant seen so far
};

}  // namespace idlc
