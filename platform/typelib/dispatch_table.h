// What Invoke needs of each member, worked out once per type: the flattened member list (bases
// first), the DISPID and name indexes, and per function the parameters' machine classes and the
// prepared libffi call interface.
#pragma once

#include <ffi.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "oleaut/variant_types.h"
#include "typelib/interface_description.h"
#include "typelib/type_lib.h"

namespace platform::typelib {

// How a parameter is passed and where its value comes from.
struct ParamPlan {
  VARTYPE vt = VT_EMPTY;    // ResolvedType::vt: the coercion target of an in value, T|VT_BYREF for T*
  USHORT flags = 0;         // PARAMFLAG_*
  bool isInterface = false;
  bool dispatchBased = false;
  IID iid = {};
  ArgClass cls = ArgClass::Pointer;
  bool omittable = false;   // [optional] or [defaultvalue]
  oleaut::ScopedVariant defaultValue;  // VT_EMPTY when none; already of the parameter's type
};

struct FuncPlan {
  std::vector<std::unique_ptr<ParamPlan>> params;  // in declaration order
  std::vector<int> inParams;   // indexes of params a caller supplies (not retval, not lcid)
  int retval = -1;             // index of the [out, retval] parameter
  int lcid = -1;               // index of the [lcid] parameter
  int required = 0;            // leading inParams that cannot be omitted
  VARTYPE resultVt = VT_HRESULT;
  ffi_cif cif;
  std::vector<ffi_type*> ffiArgs;  // this, then the parameters
  bool callable = false;           // a vtable function whose cif was prepared
  HRESULT status = S_OK;           // why a vtable function is not callable
};

struct Member {
  const tlb::Func* func = nullptr;  // null for a variable
  const tlb::Var* var = nullptr;
  MEMBERID memid = 0;
  std::unique_ptr<FuncPlan> plan;   // functions only
  // False for IUnknown's and IDispatch's own functions, which are no automation members: a
  // late-bound Release would free the object under its caller.
  bool automation = true;
};

struct DispatchTable {
  std::vector<Member> members;  // bases' first
  std::unordered_map<MEMBERID, std::vector<const Member*>> byId;
  std::unordered_map<std::u16string, const Member*> byName;  // folded names, unrestricted members
};

HRESULT BuildDispatchTable(const TypeInfoImpl& ti, std::unique_ptr<DispatchTable>& out);

// The machine class and libffi type of a resolved automation type.
ArgClass ClassOf(VARTYPE vt);
ffi_type* FfiTypeOf(ArgClass cls, VARTYPE vt);

// Calls a vtable function of `instance` for ITypeInfo::Invoke; iid names the interface asked for
// error information.
HRESULT InvokeVtable(const tlb::Func& func, const FuncPlan& plan, REFIID iid, void* instance, DISPPARAMS* dp,
                     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);

// Calls function fn through a prepared cif; avalues[0] points to the this pointer when there is one.
void CallPrepared(ffi_cif* cif, void* fn, void** avalues, VARIANT* result, VARTYPE vtReturn);

}  // namespace platform::typelib
