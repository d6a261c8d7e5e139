#include "values/conversions.h"

#include <atl.h>

#include <apr_errno.h>
#include <svn_path.h>
#include <svn_pools.h>
#include <svn_time.h>
#include <svn_utf.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>

namespace tarvik {
namespace {

BSTR CheckedAlloc(BSTR s) {
  if (!s) throw std::bad_alloc();
  return s;
}

size_t BstrPrefixLength(BSTR text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// The characters before the first NUL of a BSTR, into the given code page.
std::string BstrToCodePage(BSTR text, UINT codePage) {
  if (!text) return {};
  int chars = static_cast<int>(BstrPrefixLength(text));
  if (chars == 0) return {};
  int bytes = WideCharToMultiByte(codePage, 0, text, chars, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, text, chars, out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace

BSTR CodePageToBstr(UINT codePage, const char* text, int length) {
  if (!text) return nullptr;
  if (length > 0) {
    // No byte of a code page's text makes more than one UTF-16 unit in practice, so a text of
    // known length is converted once, into room for as many units as it has bytes; a text that
    // needs more room is counted first, as below.
    CComBSTR out;
    out.Attach(CheckedAlloc(SysAllocStringLen(nullptr, static_cast<UINT>(length))));
    const int chars = MultiByteToWideChar(codePage, 0, text, length, out.m_str, length);
    if (chars == length) return out.Detach();
    if (chars > 0) return CheckedAlloc(SysAllocStringLen(out.m_str, static_cast<UINT>(chars)));
  }
  const int chars = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
  if (chars <= 0) return nullptr;
  // With -1 the count includes the terminator, which the BSTR keeps implicitly; converting
  // straight into the BSTR spares a copy per string on the status walk.
  const UINT keep = static_cast<UINT>(length == -1 ? chars - 1 : chars);
  CComBSTR out;
  out.Attach(CheckedAlloc(SysAllocStringLen(nullptr, keep)));
  if (MultiByteToWideChar(codePage, 0, text, length, out.m_str, chars) <= 0) return nullptr;
  return out.Detach();
}

BSTR Utf8ToBstr(const char* text) {
  if (!text) return nullptr;
  // With its length known the text converts in one pass, where -1 would count it first.
  const size_t length = std::strlen(text);
  if (length == 0 || length > INT_MAX) return CodePageToBstr(CP_UTF8, text, -1);
  return CodePageToBstr(CP_UTF8, text, static_cast<int>(length));
}

BSTR AnsiToBstr(const char* text, int length) { return CodePageToBstr(CP_ACP, text, length); }

BSTR UriDecodeToBstr(const char* uri, apr_pool_t* pool) {
  if (!uri) return nullptr;
  return Utf8ToBstr(svn_path_uri_decode(uri, pool));
}

std::string BstrToUtf8(BSTR text) { return BstrToCodePage(text, CP_UTF8); }

std::string BstrToAnsi(BSTR text) { return BstrToCodePage(text, CP_ACP); }

std::string AnsiToUtf8(const char* text) {
  if (!text || !*text) return {};
  int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (chars <= 0) return {};
  std::u16string wide(static_cast<size_t>(chars), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), chars);
  return BstrToUtf8(wide.data());
}

std::string BstrToSvnPath(BSTR pathOrUrl, apr_pool_t* pool) {
  std::string path = BstrToUtf8(pathOrUrl);
  for (char& c : path)
    if (c == '\\') c = '/';
  // A URL that holds a "%" anywhere is taken as encoded already.
  if (svn_path_is_url(path.c_str()) && path.find('%') == std::string::npos)
    path = svn_path_uri_encode(path.c_str(), pool);
  return path;
}

std::string CommentToUtf8(BSTR comment) {
  if (!comment || !comment[0]) return {};
  std::u16string text(comment, BstrPrefixLength(comment));
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == u'\n') {
      continue;  // the LF that follows stands for the pair
    } else {
      out += u'\n';
    }
  }
  return BstrToUtf8(out.data());
}

bool ParseRevision(svn_opt_revision_t* revision, const char* text) {
  revision->value.date = 0;  // all 64 bits
  if (!text) return false;
  constexpr unsigned long long kLongMax = 2147483647;
  const char first = text[0];
  if (first == '\0') {
    revision->kind = svn_opt_revision_unspecified;
    return true;
  }
  if (first >= '0' && first <= '9') {
    // atol of the leading digits, held to the largest 32-bit long.
    unsigned long long n = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
      n = n * 10 + static_cast<unsigned>(*p - '0');
      if (n > kLongMax) n = kLongMax;
    }
    revision->kind = svn_opt_revision_number;
    revision->value.number = static_cast<svn_revnum_t>(n);
    return true;
  }
  switch (first) {
    case 'B': revision->kind = svn_opt_revision_base; return true;
    case 'C': revision->kind = svn_opt_revision_committed; return true;
    case 'H': revision->kind = svn_opt_revision_head; return true;
    case 'P': revision->kind = svn_opt_revision_previous; return true;
    case '{': break;
    default: return false;
  }
  const char* close = std::strchr(text + 1, '}');
  if (!close || close == text + 1) return false;
  std::string dateText(text + 1, close);
  svn_boolean_t matched = FALSE;
  apr_time_t when = 0;
  // The parser allocates its rare errors; a pool of our own keeps that off the caller's.
  std::unique_ptr<apr_pool_t, void (*)(apr_pool_t*)> scratch(svn_pool_create(nullptr), apr_pool_destroy);
  if (!scratch) return false;
  svn_error_clear(svn_parse_date(&matched, &when, dateText.c_str(), apr_time_now(), scratch.get()));
  if (!matched) return false;
  revision->kind = svn_opt_revision_date;
  revision->value.date = when;
  return true;
}

char StatusKindToChar(int statusKind) {
  switch (statusKind) {
    case svn_wc_status_none: return ' ';
    case svn_wc_status_unversioned: return '?';
    case svn_wc_status_normal: return ' ';
    case svn_wc_status_added: return 'A';
    case svn_wc_status_missing: return '!';
    case svn_wc_status_deleted: return 'D';
    case svn_wc_status_replaced: return 'R';
    case svn_wc_status_modified: return 'M';
    case svn_wc_status_merged: return 'G';
    case svn_wc_status_conflicted: return 'C';
    case svn_wc_status_ignored: return 'I';
    case svn_wc_status_obstructed: return '~';
    case svn_wc_status_external: return 'X';
    case svn_wc_status_incomplete: return '!';
    default: return '?';
  }
}

void BuildStatusLine(char* line, const svn_wc_status2_t* status) {
  const svn_wc_entry_t* entry = status->entry;
  const bool entryLocked = entry && entry->lock_token;
  char lockColumn = ' ';
  if (status->repos_lock) {
    if (!entryLocked)
      lockColumn = 'O';
    else
      lockColumn = std::strcmp(entry->lock_token, status->repos_lock->token) == 0 ? 'K' : 'T';
  } else if (entryLocked) {
    lockColumn = 'K';
  }
  const bool reposChanged =
      status->repos_text_status != svn_wc_status_none || status->repos_prop_status != svn_wc_status_none;

  line[0] = StatusKindToChar(status->text_status);
  line[1] = StatusKindToChar(status->prop_status);
  line[2] = status->locked ? 'L' : ' ';
  line[3] = status->copied ? '+' : ' ';
  line[4] = status->switched ? 'S' : ' ';
  line[5] = lockColumn;
  line[6] = ' ';
  line[7] = reposChanged ? '*' : ' ';
  line[8] = '\0';
  if (!entry) return;
  const size_t room = kStatusLineSize - 8;
  if (entry->revision < 0)
    std::snprintf(line + 8, room, " ? ");
  else if (status->copied)
    std::snprintf(line + 8, room, "-");
  else
    std::snprintf(line + 8, room, "%ld", static_cast<long>(entry->revision));
}

std::string SvnErrorToText(const svn_error_t* error) {
  std::string text;
  std::set<apr_status_t> described;
  for (const svn_error_t* link = error; link; link = link->child) {
    if (!link->message && described.count(link->apr_err)) continue;
    std::string line;
    if (link->message) {
      line = link->message;
    } else {
      char buf[256];
      if (link->apr_err >= 120001 && link->apr_err <= 620000) {
        line = svn_strerror(link->apr_err, buf, sizeof buf);
      } else {
        apr_strerror(link->apr_err, buf, sizeof buf);
        const char* utf8 = nullptr;
        svn_error_t* recode = svn_utf_cstring_to_utf8(&utf8, buf, link->pool);
        if (recode) {
          svn_error_clear(recode);
          line = "Can't recode error string from APR";
        } else {
          line = utf8;
        }
      }
      described.insert(link->apr_err);
    }
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

}  // namespace tarvik
