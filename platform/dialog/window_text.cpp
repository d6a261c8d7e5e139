// Conversions of window texts between the toolkit's UTF-8, UTF-16 and the ANSI code page.
#include "dialog/window_text.h"

#include <platform/nls.h>

#include <algorithm>
#include <cstring>

#include "nls/utf8.h"

namespace platform::dialog {

std::string TextFromWide(LPCWSTR text) {
  return text ? nls::ToUtf8(std::u16string_view(text)) : std::string();
}

std::string TextFromAnsi(LPCSTR text) { return text ? TextFromAnsi(text, std::strlen(text)) : std::string(); }

std::string TextFromAnsi(LPCSTR text, size_t length) {
  if (!text || length == 0) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  if (n <= 0) return {};
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide.data(), n);
  return nls::ToUtf8(wide);
}

std::u16string WideFromText(const std::string& utf8) { return nls::ToUtf16(utf8); }

std::string AnsiFromText(const std::string& utf8) {
  std::u16string wide = nls::ToUtf16(utf8);
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string ansi(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(), n, nullptr, nullptr);
  return ansi;
}

template <typename Char>
static int CopyOut(const std::basic_string<Char>& text, Char* buffer, int max) {
  if (!buffer || max <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
  std::memcpy(buffer, text.data(), n * sizeof(Char));
  buffer[n] = 0;
  return static_cast<int>(n);
}

int CopyText(const std::u16string& text, LPWSTR buffer, int max) { return CopyOut(text, buffer, max); }
int CopyText(const std::string& text, LPSTR buffer, int max) { return CopyOut(text, buffer, max); }

}  // namespace platform::dialog
