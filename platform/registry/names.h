// Key and value names: case folding, path splitting and UTF conversions.
#pragma once

#include <string>
#include <vector>

#include "platform/base.h"

namespace platform::registry {

// The spelling-independent form of a name: each code point mapped to its simple upper case, which
// also gives the order in which subkeys are enumerated.
std::u16string FoldName(const std::u16string& name);

// Splits "A\B\C" into its components. A leading backslash or an empty component inside the path is
// ERROR_BAD_PATHNAME; trailing backslashes are allowed. NULL and "" give no components.
LONG SplitPath(LPCWSTR path, std::vector<std::u16string>* parts);

std::u16string FromUtf8(const std::string& s);
std::string ToUtf8(const std::u16string& s);

inline std::u16string NameOrEmpty(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// Largest key-name component and value name, in UTF-16 units.
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxValueNameLength = 16383;

}  // namespace platform::registry
