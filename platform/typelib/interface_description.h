// What the COM runtime's proxies need to know of an interface: every vtable slot and how each of
// its arguments travels, resolved from a type-library description.
#pragma once

#include <platform/base.h>

#include <cstdint>
#include <string>
#include <vector>

#include "typelib/typelib_data.h"

namespace platform::typelib {

enum class ArgClass : uint8_t { Int8, Int16, Int32, Int64, Float, Double, Pointer, Variant };

struct ArgDescription {  // one parameter, as the machine passes it
  ArgClass cls;          // how the value travels (Variant = a VARIANT by value)
  VARTYPE vt;            // the resolved automation type (enums as VT_I4; VT_PTR chains folded:
                         // e.g. VT_BSTR|VT_BYREF for BSTR*, VT_UNKNOWN for an interface pointer)
  USHORT flags;          // PARAMFLAG_*
  bool isInterface;      // an interface pointer (in: IFoo*, out: IFoo**)
  IID iid;               // its IID when isInterface
};

struct MethodDescription {
  std::u16string name;
  int slot;
  std::vector<ArgDescription> args;
};

struct InterfaceDescription {
  IID iid;
  std::u16string name;
  int slotCount;
  std::vector<MethodDescription> methods;  // every slot from 3 (after IUnknown's) up to slotCount-1,
                                           // index = slot - 3, inherited slots (IDispatch's, a base
                                           // interface's) included
  bool dispatchBased;                      // derives from IDispatch
};

// From a loaded description (a module's proxy table, for example); base interfaces in other
// libraries, the standard OLE library's IUnknown/IDispatch above all, are resolved.
PLATFORM_API HRESULT DescribeInterface(const tlb::TypeLib& lib, REFIID iid, InterfaceDescription& out);
// Through HKCR\Interface\{iid}\TypeLib (LIBID and Version) and LoadRegTypeLib, cached.
PLATFORM_API HRESULT DescribeRegisteredInterface(REFIID iid, InterfaceDescription& out);

}  // namespace platform::typelib
