// Window texts: the toolkit holds UTF-8; the W calls speak UTF-16, the A calls the ANSI code page.
#pragma once

#include <platform/dialog.h>

#include <string>

namespace platform::dialog {

// NULL gives the empty text.
std::string TextFromWide(LPCWSTR text);
std::string TextFromAnsi(LPCSTR text);
std::string TextFromAnsi(LPCSTR text, size_t length);

std::u16string WideFromText(const std::string& utf8);
std::string AnsiFromText(const std::string& utf8);

// Copies at most max - 1 characters and a NUL, as GetWindowText does; returns the count copied.
int CopyText(const std::u16string& text, LPWSTR buffer, int max);
int CopyText(const std::string& text, LPSTR buffer, int max);

}  // namespace platform::dialog
