// The per-user read-only checkout setting ("CHECKOUTREADONLY" under HKCU "Software\Tarvik
// Software\KORVEX\SVN") in the test process's own registry, and a probe of a file's mode.
#pragma once

#include <platform.h>

#include <string>
#include <vector>

namespace testing_support {

// Writes the value with the given type and bytes; the key is made when missing.
void SetReadOnlySetting(DWORD type, const std::vector<BYTE>& data);
// A REG_SZ value with its terminator.
void SetReadOnlySetting(const std::string& text);
void DeleteReadOnlySetting();     // the value alone
void DeleteReadOnlySettingKey();  // the key with everything in it

// Whether anyone may write the file, from its mode bits (a test run as root writes anything).
bool Writable(const std::string& path);

}  // namespace testing_support
