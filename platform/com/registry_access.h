// Small readers and writers of HKEY_CLASSES_ROOT for activation and proxy registration.
#pragma once

#include <platform/registry.h>

#include <string>

#include "nls/utf8.h"

namespace platform::com {

// The string value `name` (nullptr: the default value) of HKCR\subkey.
bool ReadClassesString(const std::u16string& subkey, const char16_t* name, std::u16string& out);
// Writes it, creating the key.
HRESULT WriteClassesString(const std::u16string& subkey, const char16_t* name, const std::u16string& value);
HRESULT DeleteClassesTree(const std::u16string& subkey);

std::u16string GuidString(REFGUID guid);
using nls::ToUtf8;
inline std::u16string FromUtf8(const std::string& s) { return nls::ToUtf16(s); }

}  // namespace platform::com
