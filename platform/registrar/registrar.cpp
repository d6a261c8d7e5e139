// The registrar: a parser of .rgs scripts that applies each key as it reads it, so a fault in the
// script leaves what came before it written.
#include <platform/nls.h>
#include <platform/registrar.h>
#include <platform/registry.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/reg_key.h"
#include "nls/utf8.h"

namespace platform {

namespace {

// Folds only the letters a to z, so the answer doesn't depend on a locale; other characters must
// match exactly.
bool SameText(const std::u16string& a, const char16_t* b) {
  size_t n = std::char_traits<char16_t>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Zero stays S_OK and a Win32 code becomes a failure HRESULT: 5 gives 0x80070005.
HRESULT FromWin32(LONG r) { return HRESULT_FROM_WIN32(static_cast<unsigned long>(r)); }

// Replaces %NAME% from the list (names compared without regard to case) and %% with one percent.
bool Expand(const char16_t* script, const RegistrarReplacements& repl, std::u16string* out) {
  for (const char16_t* p = script; *p; ++p) {
    if (*p != u'%') {
      out->push_back(*p);
      continue;
    }
    // Replacement runs over the raw script before it is split into tokens, so it also works inside
    // quoted strings. A replacement with blanks in it stays one token only there.
    const char16_t* end = p + 1;
    while (*end && *end != u'%') ++end;
    if (!*end) return false;
    std::u16string name(p + 1, end);
    if (name.empty()) {
      out->push_back(u'%');
    } else {
      // The first entry with a matching name wins. Its text is appended as it is and not scanned
      // again, so a percent sign in it stays literal.
      const std::u16string* value = nullptr;
      for (const auto& r : repl) {
        if (SameText(name, r.first.c_str())) {
          value = &r.second;
          break;
        }
      }
      if (!value) return false;
      out->append(*value);
    }
    // Leaves p on the closing percent; the loop's increment steps past it.
    p = end;
  }
  return true;
}

// The quoted flag separates data from syntax: '{' in quotes is a name or value, a bare { opens a
// body.
struct Token {
  std::u16string text;
  bool quoted = false;
};

// A recursive descent parser in which KeyList calls Entry, and Entry goes back to KeyList for a
// nested body through RegisterKey or UnregisterKey. Bodies that must not take effect are still
// parsed with apply false, so that the position ends up after their closing brace. An instance
// serves one Run, since position and error state are not reset.
class Parser {
 public:
  explicit Parser(const std::u16string& s) : s_(s) {}

  HRESULT Run(bool doRegister) {
    reg_ = doRegister;
    Token t;
    while (Next(&t)) {
      HKEY root = Root(t);
      if (!root) return DISP_E_EXCEPTION;
      if (!Expect(u"{")) return DISP_E_EXCEPTION;
      HRESULT hr = KeyList(root, true);
      if (FAILED(hr)) return hr;
    }
    // Next returns false both at the end of the text and on an unterminated string; bad_ tells the
    // two apart. An empty script succeeds.
    return bad_ ? DISP_E_EXCEPTION : S_OK;
  }

 private:
  static HKEY Root(const Token& t) {
    if (t.quoted) return nullptr;
    if (SameText(t.text, u"HKCR") || SameText(t.text, u"HKEY_CLASSES_ROOT")) return HKEY_CLASSES_ROOT;
    if (SameText(t.text, u"HKCU") || SameText(t.text, u"HKEY_CURRENT_USER")) return HKEY_CURRENT_USER;
    if (SameText(t.text, u"HKLM") || SameText(t.text, u"HKEY_LOCAL_MACHINE")) return HKEY_LOCAL_MACHINE;
    return nullptr;
  }

  // Tokens are runs of non-blank characters or '...' strings with '' for a quote.
  bool Next(Token* t) {
    if (peeked_) {
      *t = peek_;
      peeked_ = false;
      return true;
    }
    while (pos_ < s_.size() && IsBlank(s_[pos_])) ++pos_;
    if (pos_ >= s_.size()) return false;
    t->text.clear();
    // A quote opens a string only at the start of a token. Bare tokens end at blanks alone, so
    // {val is one token and braces need blanks around them.
    t->quoted = s_[pos_] == u'\'';
    if (t->quoted) {
      ++pos_;
      for (;;) {
        if (pos_ >= s_.size()) {
          bad_ = true;  // unterminated string
          return false;
        }
        if (s_[pos_] == u'\'') {
          // A doubled quote is data and a single one ends the string: 'it''s' reads as it's, and
          // '' alone gives an empty quoted token.
          if (pos_ + 1 < s_.size() && s_[pos_ + 1] == u'\'') {
            t->text.push_back(u'\'');
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        t->text.push_back(s_[pos_++]);
      }
      return true;
    }
    while (pos_ < s_.size() && !IsBlank(s_[pos_])) t->text.push_back(s_[pos_++]);
    return true;
  }

  // Holds one token of lookahead without consuming it; the following Next returns that same token.
  bool Peek(Token* t) {
    if (!peeked_) {
      if (!Next(&peek_)) return false;
      peeked_ = true;
    }
    *t = peek_;
    return true;
  }

  static bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF; }
  static bool Is(const Token& t, const char16_t* s) { return !t.quoted && t.text == s; }

  // The token is consumed even when it doesn't match, which is fine as the caller then gives up
  // the script.
  bool Expect(const char16_t* s) {
    Token t;
    return Next(&t) && Is(t, s);
  }

  // `= type value`: the value's registry type and bytes.
  bool Assignment(DWORD* type, std::string* bytes) {
    Token kind, value;
    // The caller has already consumed the equals sign. The type letter must be bare, while the
    // value may be quoted.
    if (!Next(&kind) || kind.quoted || !Next(&value)) return false;
    if (SameText(kind.text, u"s")) {
      *type = REG_SZ;
      // The terminating NUL is part of the stored data: "ab" gives (2 + 1) * 2 = 6 bytes.
      bytes->assign(reinterpret_cast<const char*>(value.text.c_str()), (value.text.size() + 1) * sizeof(char16_t));
      return true;
    }
    if (SameText(kind.text, u"d")) {
      std::string digits = nls::ToUtf8(value.text);
      if (digits.empty()) return false;
      char* end = nullptr;
      // strtoull sets errno on overflow but doesn't clear it on success, so an old value would
      // look like a failure.
      errno = 0;
      // Base 0 takes the radix from the prefix: 16 is sixteen, 0x10 is also sixteen, and 010 is
      // eight.
      unsigned long long v = std::strtoull(digits.c_str(), &end, 0);
      if (*end || errno || v > 0xFFFFFFFFull || digits[0] == '-') return false;
      DWORD d = static_cast<DWORD>(v);
      *type = REG_DWORD;
      bytes->assign(reinterpret_cast<const char*>(&d), sizeof d);
      return true;
    }
    if (SameText(kind.text, u"b")) {
      // Two digits make one byte, so 1F gives 1 * 16 + 15 = 31. An empty quoted value is accepted
      // and yields no bytes.
      if (value.text.size() % 2) return false;
      bytes->clear();
      for (size_t i = 0; i < value.text.size(); i += 2) {
        int hi = Hex(value.text[i]), lo = Hex(value.text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes->push_back(static_cast<char>(hi * 16 + lo));
      }
      *type = REG_BINARY;
      return true;
    }
    return false;
  }

  static int Hex(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  // Entries up to the closing brace. `parent` is NULL while a body is only read, not applied.
  HRESULT KeyList(HKEY parent, bool apply) {
    for (;;) {
      Token t;
      // Running out of text before the closing brace is a fault, unlike at the top level.
      if (!Next(&t)) return DISP_E_EXCEPTION;
      if (Is(t, u"}")) return S_OK;
      if (Is(t, u"{") || Is(t, u"=")) return DISP_E_EXCEPTION;
      HRESULT hr = Entry(t, parent, apply);
      if (FAILED(hr)) return hr;
    }
  }

  // Reads one entry in a fixed order: optional modifier, name, optional default value, optional
  // body. All but the body has been read before the registry is touched for this key.
  HRESULT Entry(Token t, HKEY parent, bool apply) {
    bool noRemove = false, forceRemove = false, del = false;
    // Keywords count only when bare, so a key that is itself called val has to be quoted.
    if (!t.quoted && SameText(t.text, u"val")) return Value(parent, apply);
    if (!t.quoted && SameText(t.text, u"NoRemove")) noRemove = true;
    if (!t.quoted && SameText(t.text, u"ForceRemove")) forceRemove = true;
    if (!t.quoted && SameText(t.text, u"Delete")) del = true;
    if (noRemove || forceRemove || del) {
      // One modifier is read at most; the token after it is the name even if it spells a keyword.
      if (!Next(&t)) return DISP_E_EXCEPTION;
    }
    if (Is(t, u"{") || Is(t, u"}") || Is(t, u"=") || t.text.empty()) return DISP_E_EXCEPTION;
    const std::u16string name = t.text;

    bool hasValue = false, hasBody = false;
    DWORD type = 0;
    std::string bytes;
    Token n;
    // Only peeked at, because without a value or body this token already belongs to the next entry
    // or closes the enclosing body.
    if (Peek(&n) && Is(n, u"=")) {
      Next(&n);
      if (!Assignment(&type, &bytes)) return DISP_E_EXCEPTION;
      hasValue = true;
    }
    if (Peek(&n) && Is(n, u"{")) {
      Next(&n);
      hasBody = true;
    }

    // With apply false, parent may be NULL, so nothing past this point may run.
    if (!apply) return hasBody ? KeyList(nullptr, false) : S_OK;
    return reg_ ? RegisterKey(parent, name, noRemove, forceRemove, del, hasValue, type, bytes, hasBody)
                : UnregisterKey(parent, name, noRemove, forceRemove, del, hasBody);
  }

  HRESULT RegisterKey(HKEY parent, const std::u16string& name, bool, bool forceRemove, bool del, bool hasValue,
                      DWORD type, const std::string& bytes, bool hasBody) {
    // ForceRemove clears out the old key so that it is created afresh below; Delete stops after
    // the removal.
    if (del || forceRemove) {
      LONG r = RegDeleteTreeW(parent, name.c_str());
      if (r == ERROR_SUCCESS) r = RegDeleteKeyW(parent, name.c_str());
      // The key may be absent from the start or already gone after the tree call, so not found
      // counts as done.
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return FromWin32(r);
      if (del) return hasBody ? KeyList(nullptr, false) : S_OK;
    }
    RegKey key;
    LONG r = key.Create(parent, name);
    if (r != ERROR_SUCCESS) return FromWin32(r);
    if (hasValue) {
      // A null value name addresses the key's default value.
      r = RegSetValueExW(key.get(), nullptr, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                         static_cast<DWORD>(bytes.size()));
      if (r != ERROR_SUCCESS) return FromWin32(r);
    }
    // The key handle stays open while the nested entries use it as their parent.
    return hasBody ? KeyList(key.get(), true) : S_OK;
  }

  HRESULT UnregisterKey(HKEY parent, const std::u16string& name, bool noRemove, bool forceRemove, bool del,
                        bool hasBody) {
    // Delete acts only when registering; here its body is just read past.
    if (del) return hasBody ? KeyList(nullptr, false) : S_OK;
    if (forceRemove) {
      LONG r = RegDeleteTreeW(parent, name.c_str());
      if (r == ERROR_SUCCESS) r = RegDeleteKeyW(parent, name.c_str());
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return FromWin32(r);
      return hasBody ? KeyList(nullptr, false) : S_OK;
    }
    RegKey key;
    LONG r = key.Open(parent, name, KEY_ALL_ACCESS);
    // With the key gone there is nothing below it to remove, but its body must still be consumed
    // or the parser would take it for further entries.
    if (r == ERROR_FILE_NOT_FOUND) return hasBody ? KeyList(nullptr, false) : S_OK;
    if (r != ERROR_SUCCESS) return FromWin32(r);
    if (hasBody) {
      // Children go first, so that a key whose subkeys all came from the script is free of them at
      // the check below.
      HRESULT hr = KeyList(key.get(), true);
      if (FAILED(hr)) return hr;
    }
    if (noRemove) return S_OK;
    // A key that still has subkeys (written by someone else, or NoRemove below) stays.
    DWORD subkeys = 0;
    r = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
    if (r != ERROR_SUCCESS) return FromWin32(r);
    // Only subkeys hold the key back; values left in it go with it.
    if (subkeys) return S_OK;
    // Our own handle is closed before the key is deleted by name through its parent.
    key.reset();
    r = RegDeleteKeyW(parent, name.c_str());
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return FromWin32(r);
    return S_OK;
  }

  // `val Name = type value` on the enclosing key.
  HRESULT Value(HKEY parent, bool apply) {
    Token name, eq;
    if (!Next(&name) || Is(name, u"{") || Is(name, u"}") || !Next(&eq) || !Is(eq, u"=")) return DISP_E_EXCEPTION;
    DWORD type = 0;
    std::string bytes;
    // Type and data are parsed in both directions to move past them, though removal uses only the
    // name.
    if (!Assignment(&type, &bytes)) return DISP_E_EXCEPTION;
    if (!apply) return S_OK;
    LONG r = reg_ ? RegSetValueExW(parent, name.text.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                   static_cast<DWORD>(bytes.size()))
                  : RegDeleteValueW(parent, name.text.c_str());
    // A value that is already missing is acceptable when unregistering, but not when setting one.
    if (r != ERROR_SUCCESS && !(r == ERROR_FILE_NOT_FOUND && !reg_)) return FromWin32(r);
    return S_OK;
  }

  // Held by reference: the text must outlive the parser.
  const std::u16string& s_;
  size_t pos_ = 0;
  bool reg_ = true;
  bool bad_ = false;
  bool peeked_ = false;
  Token peek_;
};

}  // namespace

HRESULT RunRegistrarScript(const char16_t* script, bool doRegister, const RegistrarReplacements& replacements) {
  if (!script) return E_POINTER;
  try {
    // The registry is written in the system's locale whatever the calling thread uses.
    SystemLocaleScope locale;
    std::u16string text;
    // A lone percent sign or an unknown name fails here, before the parser starts, so nothing has
    // been written.
    if (!Expand(script, replacements, &text)) return DISP_E_EXCEPTION;
    // One transaction for the script instead of one per call. What was written before a fault is
    // committed all the same, as it would stay written without the batch.
    RegistryTransaction batch;
    HRESULT hr = Parser(text).Run(doRegister);
    LONG committed = batch.Commit();
    // A failure of the script takes precedence over one of the commit, which is reported only when
    // the script itself succeeded.
    return FAILED(hr) || committed == ERROR_SUCCESS ? hr : FromWin32(committed);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RunRegistrarScriptBytes(const void* data, size_t size, bool doRegister,
                                const RegistrarReplacements& replacements) {
  if (!data) return E_POINTER;
  try {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::u16string text;
    // The FF FE mark selects UTF-16 little-endian; anything else is read as UTF-8, with or without
    // its own mark.
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
      // An odd last byte is dropped: 7 bytes give (7 - 2) / 2 = 2 characters.
      text.resize((size - 2) / 2);
      std::memcpy(&text[0], p + 2, text.size() * 2);
    } else {
      if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        p += 3;
        size -= 3;
      }
      text = nls::ToUtf16(std::string_view(reinterpret_cast<const char*>(p), size));
    }
    // A resource may carry its terminator; the script ends at the first NUL.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return RunRegistrarScript(text.c_str(), doRegister, replacements);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace platform
