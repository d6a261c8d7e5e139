// The value conversions behind VariantChangeType and the Var*From* functions.
#pragma once

#include <platform/oleauto.h>

#include "oleaut/number_text.h"

namespace oleaut {

// A by-value scalar as the conversions read it.
struct Source {
  enum Kind { kInteger, kBool, kReal, kScaled, kText } kind = kInteger;
  VARTYPE vt = VT_EMPTY;  // the type it was read from
  int scale = 0;          // kScaled
  // kInteger: the value; kBool: -1 or 0; kScaled: the value times 10^scale.
  Int128 integer = 0;
  double real = 0.0;  // kReal
  const OLECHAR* text = nullptr;  // kText
  size_t length = 0;
};

// Fails with DISP_E_BADVARTYPE for types that are no scalar.
HRESULT ReadSource(const VARIANT* v, Source* out);
inline Source TextSource(const OLECHAR* text, size_t length) {
  Source s;
  s.kind = Source::kText;
  s.vt = VT_BSTR;
  s.text = text;
  s.length = length;
  return s;
}

// Each gives DISP_E_OVERFLOW when the value does not fit, DISP_E_TYPEMISMATCH for text that is
// no such value.
HRESULT ToInteger(const Source& s, Int128 min, Int128 max, Int128* out);
HRESULT ToDouble(const Source& s, double* out);
HRESULT ToBool(const Source& s, VARIANT_BOOL* out);
// alpha: "True"/"False" for booleans instead of "-1"/"0".
HRESULT ToText(const Source& s, bool alpha, BSTR* out);
// Any scalar target (numbers, VT_BOOL, VT_DATE, VT_CY, VT_DECIMAL, VT_BSTR) into *out, which
// holds nothing; *out keeps VT_EMPTY on failure.
HRESULT ToScalar(const Source& s, bool alpha, VARTYPE vt, VARIANT* out);

}  // namespace oleaut
