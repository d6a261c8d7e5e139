// The bracketed attribute lists that precede declarations.
#pragma once

#include <set>
#include <string>

#include "constants.h"
#include "lexer.h"
#include "model.h"

namespace idlc {

// Reads `[a, b(x), ...]` when one comes next (an empty set otherwise); an attribute outside
// `allowed` is an error that names `where`.
Attributes ParseAttributes(Lexer& lex, ConstantReader& constants, const std::set<std::string>& allowed,
                           const char* where);

}  // namespace idlc
