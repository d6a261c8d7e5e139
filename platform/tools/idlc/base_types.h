// The scalar and automation types of the language subset: their C++ spelling and VARTYPE.
#pragma once

#include <platform/base.h>

#include <string>

namespace idlc {

struct BaseType {
  const char* idl;  // canonical spelling ("unsigned long")
  const char* cpp;  // in the generated header
  VARTYPE vt;
};

// Looks up a spelling such as "long", "unsigned short", "BSTR"; nullptr when unknown.
const BaseType* FindBaseType(const std::string& spelling);

}  // namespace idlc
