// UTF-8 <-> UTF-16 for file names and resource texts (paths are UTF-8 bytes here).
#pragma once

#include <string>

namespace platform::utf {

// Invalid sequences become U+FFFD.
std::u16string ToUtf16(const std::string& s);
std::string ToUtf8(const std::u16string& s);

}  // namespace platform::utf
