// How each method of an interface travels through a proxy: argument types for libffi, which
// arguments carry interface pointers, and the proxy vtable of libffi closures.
#pragma once

#include <platform/com.h>

#include <ffi.h>

#include <memory>
#include <vector>

namespace platform::com {

enum class Travel : uint8_t {
  Plain,          // passed as is
  InItf,          // IFoo*            [in]
  OutItf,         // IFoo**           [out]
  InOutItf,       // IFoo**           [in, out]
  IidIsOut,       // void**           [out], the IID given by argument `aux` (REFIID)
  InVariant,      // VARIANT by value [in]
  VariantRef,     // VARIANT*         [in] / [out] / [in, out]
  DispParams,     // DISPPARAMS*      [in]: the VARIANTs in rgvarg
  ItfArray,       // IFoo**           [out] array; count in `aux`, fetched count through `aux2`
  VariantArray,   // VARIANT*         [out] array, likewise
  ConnectArray,   // CONNECTDATA*     [out] array, likewise
};

struct ArgShape {
  ffi_type* type = nullptr;
  Travel travel = Travel::Plain;
  IID iid = {};
  bool in = true;
  bool out = false;
  int aux = -1;
  int aux2 = -1;
};

// Read-only once built; a closure's user data.
struct MethodShape {
  int slot = 0;
  std::vector<ArgShape> args;     // without `this`
  std::vector<ffi_type*> types;   // with `this` first
  ffi_cif cif;
};

// Built whole before it is published in the shape cache, read-only after that.
struct ProxyShape {
  IID iid = {};
  std::vector<std::unique_ptr<MethodShape>> methods;  // slot 3 upwards
  std::vector<void*> vtable;                           // every slot; 0-2 are the proxy's own
  std::vector<ffi_closure*> closures;
  ProxyShape() = default;
  ProxyShape(const ProxyShape&) = delete;
  ProxyShape& operator=(const ProxyShape&) = delete;
  ~ProxyShape();
};

// The proxy shape of `iid`, built once from the platform's own descriptions, the type library or
// a module's proxy table; null when nothing describes the interface.
const ProxyShape* GetProxyShape(REFIID iid);

// The closures' target, in proxy.cpp: runs the call of `method` for the proxy in args[0].
void ProxyCallHandler(ffi_cif* cif, void* ret, void** args, void* method);
// The proxy's own IUnknown slots, in proxy.cpp.
extern void* const kProxyUnknownSlots[3];

// The ffi type of a VARIANT passed by value.
ffi_type* VariantFfiType();

}  // namespace platform::com
