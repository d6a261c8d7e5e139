// Text forms of registry values for the reg tool: query lines, export lines, data parsing.
#pragma once

#include <string>
#include <vector>

#include <platform.h>

namespace reg_tool {

std::string Utf8(const std::u16string& s);
std::u16string Wide(const std::string& s);

// "REG_SZ" for REG_SZ; a number for unknown types, as reg.exe does.
std::string TypeName(DWORD type);
// REG_SZ from "REG_SZ" (any case); false for an unknown name.
bool TypeFromName(const std::string& name, DWORD* type);

// The data column of a query line.
std::string QueryData(DWORD type, const std::vector<BYTE>& data);

// The value's line of an export file, without its line end: "Name"="text", @=dword:00000001, ...
std::u16string ExportLine(const std::u16string& name, DWORD type, const std::vector<BYTE>& data);

// The bytes `reg add` stores for /t type /d text; false when text is not valid for the type.
bool ParseData(DWORD type, const std::string& text, const std::string& separator, std::vector<BYTE>* out);

}  // namespace reg_tool
