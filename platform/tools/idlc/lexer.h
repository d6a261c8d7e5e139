// Tokens of the interface-definition language, read on demand so that the parser can take the
// raw text of a uuid(...) argument, which is not made of ordinary tokens.
#pragma once

#include <string>

namespace idlc {

struct Token {
  enum Kind { End, Ident, Number, String, Punct };
  Kind kind = End;
  std::string text;  // identifier, number text, decoded string, or the punctuation character
  int line = 0;

  bool Is(Kind k, const char* t) const { return kind == k && text == t; }
  bool IsPunct(char c) const { return kind == Punct && text.size() == 1 && text[0] == c; }
  bool IsIdent(const char* t) const { return Is(Ident, t); }
};

class Lexer {
 public:
  explicit Lexer(std::string source) : src_(std::move(source)) {}

  const Token& Peek();
  Token Next();
  // The text up to (not including) the next `stop` character, trimmed; the stop stays unread.
  std::string RawUntil(char stop, int& line);
  int Line();

  // The next token must be the punctuation `c`, an identifier or a string (`what` names it in
  // the error); Accept* take the token only when it matches.
  Token Expect(char c);
  Token ExpectIdent(const char* what);
  Token ExpectString(const char* what);
  bool Accept(char c);
  bool AcceptIdent(const char* word);
  static std::string Describe(const Token& t);

 private:
  Token Scan();
  void SkipSpaceAndComments();

  std::string src_;
  size_t pos_ = 0;
  int line_ = 1;
  bool peeked_ = false;
  Token peek_;
};

}  // namespace idlc
