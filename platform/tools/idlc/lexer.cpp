/*
 * Turns source text into tokens on demand, with one token of lookahead. Scan reads a token at
 * pos_, Peek keeps it in peek_, and Next hands it out and frees the slot; the Expect and Accept
 * methods build on these. RawUntil reads src_ directly and so works only while no token is held.
 * SkipSpaceAndComments advances line_, which Scan copies into a token before reading its text.
 * Malformed input ends in a CompileError.
 */
#include "lexer.h"

#include <cctype>

#include "diagnostics.h"

namespace idlc {

namespace {
// The cast is needed because the ctype functions are undefined for negative values, which bytes
// above 127 can be where char is signed.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
}  // namespace

// The reference is to peek_ itself, so the next scan replaces its contents; copy what must last
// longer, or use Next, which returns a copy.
const Token& Lexer::Peek() {
  if (!peeked_) {
    peek_ = Scan();
    peeked_ = true;
  }
  return peek_;
}

Token Lexer::Next() {
  Peek();
  peeked_ = false;
  return peek_;
}

// This is the line of the next unread token, not of the last one taken. It fills the lookahead, so
// it must not be called just before RawUntil.
int Lexer::Line() { return Peek().line; }

std::string Lexer::Describe(const Token& t) {
  switch (t.kind) {
    case Token::End: return "end of file";
    case Token::String: return "string \"" + t.text + "\"";
    default: return "'" + t.text + "'";
  }
}

Token Lexer::Expect(char c) {
  Token t = Next();
  if (!t.IsPunct(c)) throw CompileError(t.line, std::string("expected '") + c + "' but found " + Describe(t));
  return t;
}

Token Lexer::ExpectIdent(const char* what) {
  Token t = Next();
  if (t.kind != Token::Ident) throw CompileError(t.line, std::string("expected ") + what + " but found " + Describe(t));
  return t;
}

Token Lexer::ExpectString(const char* what) {
  Token t = Next();
  if (t.kind != Token::String) throw CompileError(t.line, std::string("expected ") + what + " but found " + Describe(t));
  return t;
}

// On a mismatch the token stays in the lookahead for the next caller, which also rules out a
// RawUntil directly afterwards.
bool Lexer::Accept(char c) {
  if (!Peek().IsPunct(c)) return false;
  Next();
  return true;
}

bool Lexer::AcceptIdent(const char* word) {
  if (!Peek().IsIdent(word)) return false;
  Next();
  return true;
}

std::string Lexer::RawUntil(char stop, int& line) {
  // Scanning the held token has already moved pos_ past its text, so a raw read from here would
  // lose the beginning.
  if (peeked_) throw CompileError(peek_.line, "internal error: raw read after a peeked token");
  SkipSpaceAndComments();
  line = line_;
  size_t start = pos_;
  while (pos_ < src_.size() && src_[pos_] != stop && src_[pos_] != '\n') ++pos_;
  // The search also ends at a newline or the end of the source, so the raw text must close on the
  // line where it starts.
  if (pos_ >= src_.size() || src_[pos_] != stop)
    throw CompileError(line, std::string("expected '") + stop + "'");
  std::string text = src_.substr(start, pos_ - start);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

void Lexer::SkipSpaceAndComments() {
  while (pos_ < src_.size()) {
    char c = src_[pos_];
    if (c == '\n') {
      ++line_;
      ++pos_;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++pos_;
    } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
      while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
    } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '*') {
      int startLine = line_;
      pos_ += 2;
      while (pos_ + 1 < src_.size() && !(src_[pos_] == '*' && src_[pos_ + 1] == '/')) {
        if (src_[pos_] == '\n') ++line_;
        ++pos_;
      }
      if (pos_ + 1 >= src_.size()) throw CompileError(startLine, "unterminated comment");
      pos_ += 2;
    } else {
      return;
    }
  }
}

Token Lexer::Scan() {
  SkipSpaceAndComments();
  Token t;
  t.line = line_;
  // The token keeps its default kind, End, and pos_ does not move, so reading past the end yields
  // End again each time.
  if (pos_ >= src_.size()) return t;
  char c = src_[pos_];
  if (c == '#') throw CompileError(line_, "preprocessor directives are not supported");
  if (IsIdentStart(c)) {
    size_t start = pos_;
    while (pos_ < src_.size() && IsIdentChar(src_[pos_])) ++pos_;
    t.kind = Token::Ident;
    t.text = src_.substr(start, pos_ - start);
  } else if (std::isdigit(static_cast<unsigned char>(c)) ||
             (c == '.' && pos_ + 1 < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
    size_t start = pos_;
    // Gathers number text loosely, with suffixes and extra dots, and leaves its validity to the
    // code that converts it. A sign joins only after an exponent's e: 1e-3 is one token, while
    // 0x1E-3 is three, since that E is a hex digit.
    while (pos_ < src_.size() && (IsIdentChar(src_[pos_]) || src_[pos_] == '.' ||
                                  ((src_[pos_] == '+' || src_[pos_] == '-') &&
                                   (src_[pos_ - 1] == 'e' || src_[pos_ - 1] == 'E') &&
                                   !(src_[start] == '0' && pos_ > start + 1 &&
                                     (src_[start + 1] == 'x' || src_[start + 1] == 'X')))))
      ++pos_;
    t.kind = Token::Number;
    t.text = src_.substr(start, pos_ - start);
  } else if (c == '"') {
    ++pos_;
    t.kind = Token::String;
    while (true) {
      if (pos_ >= src_.size() || src_[pos_] == '\n') throw CompileError(t.line, "unterminated string");
      char d = src_[pos_++];
      if (d == '"') break;
      // Escapes are decoded here, so text holds the real characters, possibly including a zero
      // byte. A backslash that ends the source is kept as is, and the next pass reports the
      // unterminated string.
      if (d == '\\' && pos_ < src_.size()) {
        char e = src_[pos_++];
        switch (e) {
          case 'n': t.text += '\n'; break;
          case 't': t.text += '\t'; break;
          case 'r': t.text += '\r'; break;
          case '0': t.text += '\0'; break;
          case '\\': t.text += '\\'; break;
          case '"': t.text += '"'; break;
          case '\'': t.text += '\''; break;
          default: throw CompileError(line_, std::string("unknown escape '\\") + e + "' in string");
        }
      } else {
        t.text += d;
      }
    }
  } else {
    // Any other character becomes a token of its own, so a shift arrives as two tokens, and a
    // stray character is rejected only by whoever expected something else.
    ++pos_;
    t.kind = Token::Punct;
    t.text = std::string(1, c);
  }
  return t;
}

}  // namespace idlc
