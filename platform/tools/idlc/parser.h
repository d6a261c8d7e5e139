// Reads an input file into a Module: syntax, name resolution and the checks that need no output.
#pragma once

#include <string>

#include "model.h"

namespace idlc {

// Throws CompileError for the first fault in `source`.
void Parse(const std::string& source, Module& module);

}  // namespace idlc
