// VARIANT helpers of the platform: which VARTYPEs are valid, element sizes, and a VARIANT cleared
// with its scope or owner.
#pragma once

#include <platform/oleauto.h>

#include <cstring>

namespace oleaut {

// A base type (without VT_ARRAY/VT_BYREF) that a VARIANT may carry by value.
inline bool IsScalarType(VARTYPE base) {
  switch (base) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_DECIMAL:
    case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// The types VariantClear, VariantCopy and VariantChangeType accept in a VARIANT.
inline bool IsValidVariantType(VARTYPE vt) {
  if (vt & (VT_VECTOR | VT_RESERVED)) return false;
  VARTYPE base = vt & VT_TYPEMASK;
  bool plain = (vt & (VT_ARRAY | VT_BYREF)) == 0;
  if (base == VT_EMPTY || base == VT_NULL) return plain;
  if (base == VT_VARIANT) return !plain;
  return IsScalarType(base);
}

// Size of one SAFEARRAY element of a base type; 0 when it cannot be an element.
inline ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: case VT_DISPATCH: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    case VT_DECIMAL: return sizeof(DECIMAL);
    default: return 0;
  }
}

// A VARIANT cleared when it goes; Detach hands its value over.
class ScopedVariant {
 public:
  ScopedVariant() { VariantInit(&v_); }
  ~ScopedVariant() { VariantClear(&v_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }
  VARIANT* operator->() { return &v_; }
  const VARIANT* operator->() const { return &v_; }
  // Moves the value into *dest, which must hold nothing that needs clearing.
  void DetachTo(VARIANT* dest) {
    std::memcpy(static_cast<void*>(dest), &v_, sizeof(VARIANT));
    V_VT(&v_) = VT_EMPTY;
  }

 private:
  VARIANT v_;
};

}  // namespace oleaut
