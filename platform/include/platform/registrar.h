// The registrar: runs .rgs registry scripts in register and unregister mode.
#pragma once
#include "base.h"

#include <string>
#include <utility>
#include <vector>

namespace platform {

typedef std::vector<std::pair<std::u16string, std::u16string>> RegistrarReplacements;

// Runs a script:
//   HKCR|HKCU|HKLM|HKEY_CLASSES_ROOT|HKEY_CURRENT_USER|HKEY_LOCAL_MACHINE { key tree }
//   key tree entries: [NoRemove|ForceRemove|Delete] name [= s|d|b 'value'] [{ ... }]
//                     val name = s|d|b 'value'
// %NAME% is replaced from the list (%% is one percent); '' inside a quoted string is one quote.
// A malformed script fails with DISP_E_EXCEPTION; in register mode what was written before the
// fault stays written. A registry failure returns its HRESULT_FROM_WIN32.
PLATFORM_API HRESULT RunRegistrarScript(const char16_t* script, bool doRegister,
                                        const RegistrarReplacements& replacements);

// The same for the bytes of a REGISTRY resource: UTF-16LE when it starts with a byte-order mark,
// else UTF-8 (an UTF-8 byte-order mark is skipped).
PLATFORM_API HRESULT RunRegistrarScriptBytes(const void* data, size_t size, bool doRegister,
                                             const RegistrarReplacements& replacements);

}  // namespace platform
