// The per-type dispatch table: members flattened over the base interfaces, the DISPID and name
// indexes, and each function's call plan with its prepared libffi call interface.
#include <platform/oleauto.h>

#include "typelib/dispatch_table.h"

namespace platform::typelib {
namespace {

// A VARIANT by value is an aggregate of its size; libffi passes it as the C ABI passes the struct.
ffi_type* VariantFfiType() {
  // libffi wants a null-terminated element list; three 8-byte members make up the 24 bytes
  // asserted below.
  static ffi_type* elements[] = {&ffi_type_uint64, &ffi_type_uint64, &ffi_type_uint64, nullptr};
  // Size and alignment are preset, so ffi_prep_cif never writes to this shared object.
  static ffi_type type = {sizeof(VARIANT), alignof(VARIANT), FFI_TYPE_STRUCT, elements};
  static_assert(sizeof(VARIANT) == 24, "three eightbytes");
  return &type;
}

bool IsByValueAggregate(VARTYPE vt) { return vt == VT_DECIMAL || vt == VT_RECORD; }

// The owner must be the type that declares f, which may be a base in another library, because type
// references are resolved against that library. On failure the plan is left partly filled, and
// BuildDispatchTable records the error in its status.
HRESULT BuildPlan(const TypeRef& owner, const tlb::Func& f, FuncPlan& plan) {
  for (size_t i = 0; i < f.params.size(); ++i) {
    const tlb::Param& p = f.params[i];
    ResolvedType rt;
    HRESULT hr = ResolveType(*owner.lib, owner.owner, p.type, rt);
    if (FAILED(hr)) return hr;
    if (IsByValueAggregate(rt.vt)) return TYPE_E_UNSUPFORMAT;
    auto pp = std::make_unique<ParamPlan>();
    pp->vt = rt.vt;
    pp->flags = p.flags;
    pp->isInterface = rt.isInterface;
    pp->dispatchBased = rt.dispatchBased;
    pp->iid = rt.iid;
    pp->cls = ClassOf(rt.vt);
    pp->omittable = (p.flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)) != 0;
    if (p.flags & PARAMFLAG_FHASDEFAULT) {
      ConstantToVariant(p.defaultValue, pp->defaultValue.get());
      // Stored already converted, so a call with the default costs no conversion.
      VARTYPE target = VARTYPE(rt.vt & ~VT_BYREF);
      // A VARIANT parameter accepts the default in its own type, and arrays are left out of the
      // conversion.
      if (target != VT_VARIANT && target != pp->defaultValue->vt && !(target & VT_ARRAY))
        VariantChangeType(pp->defaultValue.get(), pp->defaultValue.get(), 0, target);
    }
    // InvokeVtable supplies the retval and lcid itself, so they stay out of inParams. They still
    // go into params, which keeps its indexes equal to declaration positions: (lcid, a, retval)
    // gives lcid 0, inParams {1} and retval 2.
    if (p.flags & PARAMFLAG_FRETVAL)
      plan.retval = int(i);
    else if (p.flags & PARAMFLAG_FLCID)
      plan.lcid = int(i);
    else
      plan.inParams.push_back(int(i));
    plan.params.push_back(std::move(pp));
  }
  // The count reaches up to the last parameter that cannot be omitted, including optional ones
  // before it: for (a, [optional] b, c) it goes 1, 1, 3.
  plan.required = 0;
  for (size_t k = 0; k < plan.inParams.size(); ++k)
    if (!plan.params[size_t(plan.inParams[k])]->omittable) plan.required = int(k + 1);

  ResolvedType result;
  HRESULT hr = ResolveType(*owner.lib, owner.owner, f.result, result);
  if (FAILED(hr)) return hr;
  plan.resultVt = result.vt;
  if (IsByValueAggregate(result.vt)) return TYPE_E_UNSUPFORMAT;

  bool vtable = (f.funckind == FUNC_PUREVIRTUAL || f.funckind == FUNC_VIRTUAL) && f.vtableSlot >= 0;
  // Not an error: the plan just stays uncallable, and Invoke forwards FUNC_DISPATCH members to the
  // object's IDispatch.
  if (!vtable) return S_OK;
  plan.ffiArgs.push_back(&ffi_type_pointer);
  for (const auto& pp : plan.params) plan.ffiArgs.push_back(FfiTypeOf(pp->cls, pp->vt));
  ffi_type* rtype = result.vt == VT_VOID || result.vt == VT_EMPTY ? &ffi_type_void
                                                                    : FfiTypeOf(ClassOf(result.vt), result.vt);
  // The cif keeps the pointer to the ffiArgs storage, so the vector must be complete before this
  // call and unchanged afterwards. Because the Member holds its plan by unique_ptr, it can move
  // without disturbing either.
  if (ffi_prep_cif(&plan.cif, FFI_DEFAULT_ABI, unsigned(plan.ffiArgs.size()), rtype, plan.ffiArgs.data()) != FFI_OK)
    return DISP_E_BADCALLEE;
  plan.callable = true;
  return S_OK;
}

}  // namespace

ArgClass ClassOf(VARTYPE vt) {
  // Either flag makes the value a pointer whatever its base type: VT_I4|VT_BYREF is Pointer, not
  // Int32.
  if (vt & (VT_BYREF | VT_ARRAY)) return ArgClass::Pointer;
  switch (vt) {
    case VT_I1: case VT_UI1: return ArgClass::Int8;
    case VT_I2: case VT_UI2: case VT_BOOL: return ArgClass::Int16;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_HRESULT: return ArgClass::Int32;
    case VT_I8: case VT_UI8: case VT_CY: return ArgClass::Int64;
    case VT_R4: return ArgClass::Float;
    case VT_R8: case VT_DATE: return ArgClass::Double;
    case VT_VARIANT: return ArgClass::Variant;
    // BSTRs and interface pointers end here, but so do VT_VOID and VT_EMPTY, so callers must test
    // for those before asking for a return type.
    default: return ArgClass::Pointer;
  }
}

// ArgClass holds only the width, so vt is needed again for the sign, which decides how libffi
// widens small integers. VT_BOOL is signed because VARIANT_TRUE is -1.
ffi_type* FfiTypeOf(ArgClass cls, VARTYPE vt) {
  switch (cls) {
    case ArgClass::Int8: return vt == VT_I1 ? &ffi_type_sint8 : &ffi_type_uint8;
    case ArgClass::Int16: return vt == VT_UI2 ? &ffi_type_uint16 : &ffi_type_sint16;
    case ArgClass::Int32: return vt == VT_UI4 || vt == VT_UINT ? &ffi_type_uint32 : &ffi_type_sint32;
    case ArgClass::Int64: return vt == VT_UI8 ? &ffi_type_uint64 : &ffi_type_sint64;
    case ArgClass::Float: return &ffi_type_float;
    case ArgClass::Double: return &ffi_type_double;
    case ArgClass::Variant: return VariantFfiType();
    case ArgClass::Pointer: break;
  }
  return &ffi_type_pointer;
}

// The union gives libffi a return buffer large enough for a full register or a whole VARIANT. The
// result is overwritten without being cleared, so it may be uninitialised but must not own
// anything.
void CallPrepared(ffi_cif* cif, void* fn, void** avalues, VARIANT* result, VARTYPE vtReturn) {
  union {
    ffi_arg a;
    ffi_sarg s;
    float f;
    double d;
    void* p;
    uint64_t u;
    VARIANT v;
  } rv;
  rv.v = VARIANT{};
  ffi_call(cif, FFI_FN(fn), &rv, avalues);
  if (!result) return;
  if (vtReturn == VT_VARIANT) {
    *result = rv.v;
    return;
  }
  result->vt = vtReturn;
  switch (vtReturn == VT_VOID || vtReturn == VT_EMPTY ? ArgClass::Pointer : ClassOf(vtReturn)) {
    // libffi widens small integer returns to a full ffi_arg, so they are read through rv.s and
    // narrowed. Zeroing llVal first leaves no stale bytes in the rest of the union. Floats are not
    // widened and are read directly.
    case ArgClass::Int8: result->llVal = 0; result->cVal = CHAR(rv.s); break;
    case ArgClass::Int16: result->llVal = 0; result->iVal = SHORT(rv.s); break;
    case ArgClass::Int32: result->llVal = 0; result->lVal = LONG(rv.s); break;
    case ArgClass::Int64: result->ullVal = rv.u; break;
    case ArgClass::Float: result->llVal = 0; result->fltVal = rv.f; break;
    case ArgClass::Double: result->dblVal = rv.d; break;
    case ArgClass::Pointer: result->byref = rv.p; break;
    case ArgClass::Variant: break;
  }
  // A void return went through the Pointer case above, so its type and value are replaced here.
  if (vtReturn == VT_VOID || vtReturn == VT_EMPTY) {
    result->vt = VT_EMPTY;
    result->llVal = 0;
  }
}

HRESULT BuildDispatchTable(const TypeInfoImpl& ti, std::unique_ptr<DispatchTable>& out) {
  auto table = std::make_unique<DispatchTable>();
  // The chain from this type up to the root base; members are laid out root first.
  std::vector<TypeRef> chain;
  if (HRESULT hr = BaseChain(ti.ref(), chain); FAILED(hr)) return hr;
  size_t count = 0;
  for (const TypeRef& t : chain) count += t.type->funcs.size() + t.type->vars.size();
  table->members.reserve(count);  // members are pointed to from the indexes: no reallocation
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const bool dispatchBase = it->type->guid == IID_IUnknown || it->type->guid == IID_IDispatch;
    for (const tlb::Func& f : it->type->funcs) {
      Member m;
      m.func = &f;
      m.memid = f.memid;
      m.automation = !dispatchBase;
      m.plan = std::make_unique<FuncPlan>();
      // A function whose types do not resolve stays listed but cannot be called.
      HRESULT planHr = BuildPlan(*it, f, *m.plan);
      if (FAILED(planHr)) {
        m.plan->callable = false;
        m.plan->status = planHr;
      }
      table->members.push_back(std::move(m));
    }
    for (const tlb::Var& v : it->type->vars) {
      Member m;
      m.var = &v;
      m.memid = v.memid;
      table->members.push_back(std::move(m));
    }
  }
  for (const Member& m : table->members) {
    table->byId[m.memid].push_back(&m);
    if (m.func && (m.func->funcFlags & FUNCFLAG_FRESTRICTED)) continue;
    table->byName[FoldName(m.func ? m.func->name : m.var->name)] = &m;
  }
  out = std::move(table);
  return S_OK;
}

}  // namespace platform::typelib
