// Conversions between automation types (BSTR, VARIANT_BOOL) and Subversion's (UTF-8 in pools,
// revisions, status structures, error chains). They keep no state and create no COM objects.
#pragma once

#include <platform.h>

#include <svn_error.h>
#include <svn_opt.h>
#include <svn_wc.h>

#include <string>

namespace tarvik {

// BSTR results are new and owned by the caller. NULL and empty BSTRs are different results.
// A length of -1 takes text up to its NUL. A BSTR that cannot be allocated throws std::bad_alloc;
// text that does not convert gives NULL.
BSTR CodePageToBstr(UINT codePage, const char* text, int length);
BSTR Utf8ToBstr(const char* text);
BSTR AnsiToBstr(const char* text, int length);
BSTR UriDecodeToBstr(const char* uri, apr_pool_t* pool);

// Narrow results: an empty string, never NULL, stands for a NULL input.
std::string BstrToUtf8(BSTR text);
std::string BstrToAnsi(BSTR text);
std::string AnsiToUtf8(const char* text);
// Backslashes become slashes; a URL without any "%" is URI-encoded. Nothing else changes.
std::string BstrToSvnPath(BSTR pathOrUrl, apr_pool_t* pool);
// Line ends become LF (CR LF pairs and lone CRs alike); the caller's BSTR is left alone.
std::string CommentToUtf8(BSTR comment);

// Only the first character decides; false leaves the kind as the caller set it.
bool ParseRevision(svn_opt_revision_t* revision, const char* text);

char StatusKindToChar(int statusKind);

// Room for the status line and its NUL: 8 columns and any revision number.
constexpr size_t kStatusLineSize = 32;
void BuildStatusLine(char* line, const svn_wc_status2_t* status);

// The messages of the chain, one per line; links without a message are described once per code.
std::string SvnErrorToText(const svn_error_t* error);

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tarvik
