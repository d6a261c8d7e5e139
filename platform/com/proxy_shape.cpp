// Proxy shapes: the platform's own interfaces described here, any other through the registry.
#include "com/proxy_shape.h"

#include <platform/guid.h>
#include <platform/registry.h>

#include <map>
#include <mutex>
#include <unordered_map>

#include "base/ref_ptr.h"
#include "com/ndr_private.h"
#include "com/registry_access.h"
#include "typelib/interface_description.h"

namespace platform::com {
namespace {

// Three 64-bit words cover the 24 bytes of a 64-bit VARIANT; the null ends the element list for
// libffi.
ffi_type* g_variantElements[] = {&ffi_type_uint64, &ffi_type_uint64, &ffi_type_uint64, nullptr};
// Size and alignment start at 0 so that ffi_prep_cif computes them from the elements. It writes
// them into this shared object, which BuildShape does under the cache lock.
ffi_type g_variantType = {0, 0, FFI_TYPE_STRUCT, g_variantElements};

// ---- small builders for the hand-written descriptions ----
ArgShape Plain(ffi_type* t = &ffi_type_pointer) {
  ArgShape a;
  a.type = t;
  return a;
}
ArgShape I32() { return Plain(&ffi_type_sint32); }
ArgShape U16() { return Plain(&ffi_type_uint16); }
ArgShape Itf(Travel travel, REFIID iid) {
  ArgShape a = Plain();
  a.travel = travel;
  a.iid = iid;
  // Direction follows from the travel kind: InItf is in, InOutItf is both, and OutItf and IidIsOut
  // are out without in.
  a.in = travel == Travel::InItf || travel == Travel::InOutItf;
  a.out = travel != Travel::InItf;
  return a;
}
ArgShape OutItf(REFIID iid) { return Itf(Travel::OutItf, iid); }
ArgShape Array(Travel travel, REFIID iid, int count, int fetched) {
  ArgShape a = Itf(travel, iid);
  a.travel = travel;
  a.in = false;
  a.out = true;
  // Both are argument indexes that leave out `this`, as in ArgShape.
  a.aux = count;
  a.aux2 = fetched;
  return a;
}

using Methods = std::vector<std::vector<ArgShape>>;

// Covers the four slots after IUnknown in vtable order. FromInterfaceDescription copies these
// entries by index, so their order and number must match IDispatch.
Methods DispatchMethods() {
  ArgShape params = Plain();
  params.travel = Travel::DispParams;
  ArgShape result = Plain();
  result.travel = Travel::VariantRef;
  result.in = false;
  result.out = true;
  return {
      {Plain()},                                        // GetTypeInfoCount(UINT*)
      {I32(), I32(), Plain()},                          // GetTypeInfo: type descriptions are shared as is
      {Plain(), Plain(), I32(), I32(), Plain()},        // GetIDsOfNames
      {I32(), Plain(), I32(), U16(), params, result, Plain(), Plain()},  // Invoke
  };
}

// In Next, argument 0 is the requested count and argument 2 points to the fetched count, hence 0
// and 2 for the array in argument 1. Clone hands out another enumerator of the same interface, so
// it needs `self`.
Methods EnumMethods(Travel element, REFIID elementIid, REFIID self) {
  return {
      {I32(), Array(element, elementIid, 0, 2), Plain()},  // Next
      {I32()},                                             // Skip
      {},                                                  // Reset
      {OutItf(self)},                                      // Clone
  };
}

// The platform's own interfaces.
bool BuiltinMethods(REFIID iid, Methods& out) {
  // The lists begin after IUnknown's three slots, so IUnknown itself is an empty list that still
  // counts as found.
  if (iid == IID_IUnknown) {
    out = {};
  } else if (iid == IID_IDispatch) {
    out = DispatchMethods();
  } else if (iid == IID_IEnumVARIANT) {
    out = EnumMethods(Travel::VariantArray, IID_IUnknown, IID_IEnumVARIANT);
  } else if (iid == IID_IEnumUnknown) {
    out = EnumMethods(Travel::ItfArray, IID_IUnknown, IID_IEnumUnknown);
  } else if (iid == IID_IEnumConnections) {
    out = EnumMethods(Travel::ConnectArray, IID_IUnknown, IID_IEnumConnections);
  } else if (iid == IID_IEnumConnectionPoints) {
    out = EnumMethods(Travel::ItfArray, IID_IConnectionPoint, IID_IEnumConnectionPoints);
  } else if (iid == IID_IConnectionPoint) {
    out = {
        {Plain()},                                     // GetConnectionInterface(IID*)
        {OutItf(IID_IConnectionPointContainer)},       // GetConnectionPointContainer
        {Itf(Travel::InItf, IID_IUnknown), Plain()},   // Advise
        {I32()},                                       // Unadvise
        {OutItf(IID_IEnumConnections)},                // EnumConnections
    };
  } else if (iid == IID_IConnectionPointContainer) {
    out = {
        {OutItf(IID_IEnumConnectionPoints)},           // EnumConnectionPoints
        {Plain(), OutItf(IID_IConnectionPoint)},       // FindConnectionPoint
    };
  } else if (iid == IID_IClassFactory) {
    ArgShape object = Itf(Travel::IidIsOut, IID_IUnknown);
    // The IID of the created object is known only at call time: argument 1 of CreateInstance,
    // after the outer object at index 0.
    object.aux = 1;
    out = {
        {Itf(Travel::InItf, IID_IUnknown), Plain(), object},  // CreateInstance
        {I32()},                                              // LockServer
    };
  } else {
    return false;
  }
  return true;
}

ffi_type* FfiTypeOf(typelib::ArgClass cls) {
  switch (cls) {
    case typelib::ArgClass::Int8: return &ffi_type_sint8;
    case typelib::ArgClass::Int16: return &ffi_type_sint16;
    case typelib::ArgClass::Int32: return &ffi_type_sint32;
    case typelib::ArgClass::Int64: return &ffi_type_sint64;
    case typelib::ArgClass::Float: return &ffi_type_float;
    case typelib::ArgClass::Double: return &ffi_type_double;
    case typelib::ArgClass::Pointer: return &ffi_type_pointer;
    case typelib::ArgClass::Variant: return &g_variantType;
  }
  return &ffi_type_pointer;
}

constexpr USHORT kParamIn = 1;   // PARAMFLAG_FIN
constexpr USHORT kParamOut = 2;  // PARAMFLAG_FOUT

// Turns one type library argument into a shape. Whatever matches no case below stays Plain and is
// passed as is.
ArgShape FromDescription(const typelib::ArgDescription& d) {
  ArgShape a = Plain(FfiTypeOf(d.cls));
  const bool byref = (d.vt & VT_BYREF) != 0;
  const bool flagIn = (d.flags & kParamIn) != 0, flagOut = (d.flags & kParamOut) != 0;
  if (d.isInterface) {
    a.iid = d.iid;
    if (byref || flagOut) {
      // Needs both flags for InOutItf: flags 3 (1 | 2) give InOutItf, flags 2 give OutItf.
      a.travel = flagIn && flagOut ? Travel::InOutItf : Travel::OutItf;
      a.in = a.travel == Travel::InOutItf;
      a.out = true;
    } else {
      a.travel = Travel::InItf;
    }
  } else if (d.cls == typelib::ArgClass::Variant) {
    a.travel = Travel::InVariant;
  } else if (d.vt == (VT_VARIANT | VT_BYREF)) {
    a.travel = Travel::VariantRef;
    a.out = flagOut;
    // A VARIANT pointer without direction flags counts as input; flags 2 make it output alone,
    // flags 3 both.
    a.in = flagIn || !flagOut;
  }
  return a;
}

Methods FromInterfaceDescription(const typelib::InterfaceDescription& desc) {
  Methods methods;
  for (const auto& m : desc.methods) {
    std::vector<ArgShape> args;
    for (const auto& a : m.args) args.push_back(FromDescription(a));
    methods.push_back(std::move(args));
  }
  // Index 3 is vtable slot 6, where Invoke sits in IDispatch. The name test recognises a dispatch
  // layout even when the description isn't marked dispatchBased; the size test must come first to
  // keep the index in range.
  const bool dispatchSlots =
      desc.dispatchBased || (desc.methods.size() >= 4 && desc.methods[3].name == u"Invoke");
  if (dispatchSlots) {
    // IDispatch's own slots travel as hand-written here (DISPPARAMS above all).
    Methods dispatch = DispatchMethods();
    for (size_t i = 0; i < dispatch.size() && i < methods.size(); ++i) methods[i] = dispatch[i];
  }
  return methods;
}

// The description of an interface marshalled by a module's proxy/stub class.
bool MethodsFromProxyModule(REFIID iid, REFCLSID psclsid, Methods& out) {
  RefPtr<IUnknown> factory;
  // Loads the proxy/stub module into this process. The factory reference is held until the
  // function returns, while the module's tables are being read.
  if (FAILED(CoGetClassObject(psclsid, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, factory.ReceiveVoid()))) return false;
  const ProxyFileInfo* const* files = ProxyFileListOf(factory.get());
  if (!files) return false;
  // The file list ends with a null pointer, while each file's IID table is bounded by TableSize.
  // The first entry with this IID decides: if its metadata can't be read or described, the search
  // ends with false.
  for (; *files; ++files) {
    const ProxyFileInfo* file = *files;
    for (unsigned short i = 0; i < file->TableSize; ++i) {
      if (*file->pIIDs[i] != iid) continue;
      tlb::TypeLib lib;
      if (FAILED(tlb::Deserialize(file->pMetadata, file->cbMetadata, lib))) return false;
      typelib::InterfaceDescription desc;
      if (FAILED(typelib::DescribeInterface(lib, iid, desc))) return false;
      out = FromInterfaceDescription(desc);
      return true;
    }
  }
  return false;
}

bool RegisteredMethods(REFIID iid, Methods& out) {
  std::u16string psText;
  CLSID ps = {};
  // Text that doesn't parse as a CLSID is treated like a missing entry, so the type library is
  // tried next.
  bool hasPs = ReadClassesString(u"Interface\\" + GuidString(iid) + u"\\ProxyStubClsid32", nullptr, psText) &&
               SUCCEEDED(CLSIDFromString(psText.c_str(), &ps));
  if (hasPs && ps == CLSID_PSDispatch) {
    out = DispatchMethods();
    return true;
  }
  // The generic automation marshaller has no tables of its own for the interface; its layout comes
  // from the registered type library, as it does when no proxy class is named.
  if (!hasPs || ps == CLSID_PSOAInterface) {
    typelib::InterfaceDescription desc;
    if (FAILED(typelib::DescribeRegisteredInterface(iid, desc))) return false;
    out = FromInterfaceDescription(desc);
    return true;
  }
  return MethodsFromProxyModule(iid, ps, out);
}

// Makes one closure per method, so that a call through vtable slot n reaches ProxyCallHandler with
// that slot's MethodShape. Returns null if any libffi step fails; the partly built shape then
// frees its closures in its destructor.
std::unique_ptr<ProxyShape> BuildShape(REFIID iid, const Methods& methods) {
  auto shape = std::make_unique<ProxyShape>();
  shape->iid = iid;
  shape->vtable.assign(kProxyUnknownSlots, kProxyUnknownSlots + 3);
  for (size_t i = 0; i < methods.size(); ++i) {
    // Allocated separately because the closure keeps the addresses of the MethodShape and its cif,
    // which must not move when the methods vector grows.
    auto m = std::make_unique<MethodShape>();
    // The first described method follows QueryInterface, AddRef and Release: index 0 is slot 3,
    // index 3 is slot 6.
    m->slot = static_cast<int>(3 + i);
    m->args = methods[i];
    // The hidden `this` comes first, so argument i of the shape is libffi argument i + 1.
    m->types.push_back(&ffi_type_pointer);
    for (auto& a : m->args) m->types.push_back(a.type);
    // The cif keeps the pointer to the types array, so `types` must not change size from here on.
    // The return value is prepared as 32 bits, the width of an HRESULT.
    if (ffi_prep_cif(&m->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(m->types.size()), &ffi_type_sint32,
                     m->types.data()) != FFI_OK)
      return nullptr;
    void* code = nullptr;
    auto* closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &code));
    if (!closure) return nullptr;
    // Recorded before it is prepared, so a failure on the next line still leaves it to the
    // destructor to free.
    shape->closures.push_back(closure);
    if (ffi_prep_closure_loc(closure, &m->cif, ProxyCallHandler, m.get(), code) != FFI_OK) return nullptr;
    // The vtable takes the executable address `code`, which can differ from the writable
    // `closure`; freeing needs the latter.
    shape->vtable.push_back(code);
    shape->methods.push_back(std::move(m));
  }
  return shape;
}

// Byte order serves merely as a consistent order for the maps. GUID has no padding, so equal GUIDs
// compare equal.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return __builtin_memcmp(&a, &b, sizeof(GUID)) < 0; }
};

struct ShapeCache {
  std::mutex mutex;
  std::map<IID, std::unique_ptr<ProxyShape>, GuidLess> shapes;  // mutex; entries never removed
  std::map<IID, uint64_t, GuidLess> missing;                    // mutex: registry counter of a failed look-up
};
ShapeCache& Shapes() {
  static ShapeCache* c = new ShapeCache;  // never destroyed: proxy vtables point into it
  return *c;
}

}  // namespace

ProxyShape::~ProxyShape() {
  // Ends the validity of the code addresses in `vtable`. The cifs are still alive here, since
  // members are destroyed after this body.
  for (ffi_closure* c : closures) ffi_closure_free(c);
}

ffi_type* VariantFfiType() { return &g_variantType; }

// The returned pointer stays valid for the life of the process, and callers asking for the same
// IID share one shape.
const ProxyShape* GetProxyShape(REFIID iid) {
  ShapeCache& cache = Shapes();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.shapes.find(iid);
    if (it != cache.shapes.end()) return it->second.get();
    auto miss = cache.missing.find(iid);
    // A failed look-up is trusted while the registry counter is unchanged: a miss stored at 7
    // answers null until the counter moves, then the look-up runs again.
    if (miss != cache.missing.end() && miss->second == RegistryChangeCounter()) return nullptr;
  }
  // Looked up without the lock: a proxy/stub module's loading may need proxies itself.
  Methods methods;
  // Built-in descriptions win, so the registry isn't consulted for those interfaces.
  bool found = BuiltinMethods(iid, methods) || RegisteredMethods(iid, methods);
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!found) {
    cache.missing[iid] = RegistryChangeCounter();
    return nullptr;
  }
  // Another thread may have published this shape while the lock was released; keeping the first
  // one means no pointer already handed out is replaced.
  auto it = cache.shapes.find(iid);
  if (it != cache.shapes.end()) return it->second.get();
  auto shape = BuildShape(iid, methods);
  // Not recorded as missing, so the next call tries to build it again.
  if (!shape) return nullptr;
  return cache.shapes.emplace(iid, std::move(shape)).first->second.get();
}

}  // namespace platform::com
