// Fills a platform::tlb::TypeLib from a Module: the library block's type library, and the
// description of the marshalled interfaces that goes into the proxy table.
#pragma once

#include <typelib/typelib_data.h>

#include <vector>

#include "model.h"

namespace idlc {

// Every coclass, interface, dispinterface and enumeration of the library block, in order of
// appearance, with the types defined outside it that they reference.
platform::tlb::TypeLib BuildLibraryTypeLib(const Module& m);

// The interfaces that the proxy table marshals: every `object` interface of the file that is not
// [local], in order of appearance.
std::vector<const Interface*> MarshalledInterfaces(const Module& m);

// Their descriptions as types[0..n) in the order of `marshalled`, then the types they reference;
// [local] methods are left out (the remaining ones keep their vtable slots).
platform::tlb::TypeLib BuildProxyTypeLib(const Module& m, const std::vector<const Interface*>& marshalled,
                                         const std::string& name);

}  // namespace idlc
