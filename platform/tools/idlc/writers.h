// The generated C++ sources: the header, the GUID definitions and the proxy table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model.h"

namespace idlc {

struct Names {
  std::string input;     // the input file's name, for the do-not-edit line
  std::string basename;  // <name>.h, <name>_ProxyFileInfo
};

std::string WriteHeader(const Module& m, const Names& names);
std::string WriteGuids(const Module& m, const Names& names);
std::string WriteProxy(const std::vector<const Interface*>& marshalled, const std::vector<uint8_t>& metadata,
                       const Names& names);

}  // namespace idlc
