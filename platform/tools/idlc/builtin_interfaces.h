// The platform's own interfaces that an input can import by name: their IIDs and slot counts
// (their declarations are the platform's headers, so generated headers never redeclare them).
#pragma once

#include <platform/base.h>

#include <string>
#include <vector>

namespace idlc {

struct BuiltinInterface {
  const char* name;
  const char* base;  // nullptr for IUnknown
  GUID iid;
  int slots;
};

// The interfaces that `import "<file>"` makes known, bases first; empty for an unknown file.
std::vector<const BuiltinInterface*> BuiltinsOfImport(const std::string& file);
// The interfaces of `importlib("<file>")`; empty for an unknown library.
std::vector<const BuiltinInterface*> BuiltinsOfImportLib(const std::string& file);

// The version of the standard OLE library that holds them (tlb::kLibidStdOle): type libraries refer to
// its types.
constexpr WORD kStdOleMajor = 2;
constexpr WORD kStdOleMinor = 0;

}  // namespace idlc
