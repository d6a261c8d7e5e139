// UTF-8 input text to the UTF-16 strings of a type library.
#pragma once

#include <string>

namespace idlc {

// Returns false for malformed UTF-8.
bool Utf8ToUtf16(const std::string& in, std::u16string& out);

}  // namespace idlc
