/*
 * Maps the spelling of a type to its C++ name and VARTYPE by a linear search of one fixed table.
 * Spellings are compared whole, including case and inner spaces, so a caller must join a type of
 * several words with single spaces before it asks.
 */
#include "base_types.h"

namespace idlc {

namespace {
// MIDL's `long` is 32-bit, so it maps to LONG, never to the host's 64-bit long.
const BaseType kTypes[] = {
    {"void", "void", VT_VOID},
    {"char", "CHAR", VT_I1},
    {"signed char", "CHAR", VT_I1},
    {"unsigned char", "BYTE", VT_UI1},
    {"byte", "BYTE", VT_UI1},
    {"short", "SHORT", VT_I2},
    {"signed short", "SHORT", VT_I2},
    {"unsigned short", "USHORT", VT_UI2},
    {"int", "INT", VT_INT},
    {"signed int", "INT", VT_INT},
    {"unsigned int", "UINT", VT_UINT},
    {"long", "LONG", VT_I4},
    {"signed long", "LONG", VT_I4},
    {"unsigned long", "ULONG", VT_UI4},
    {"hyper", "LONGLONG", VT_I8},
    {"__int64", "LONGLONG", VT_I8},
    {"unsigned hyper", "ULONGLONG", VT_UI8},
    {"unsigned __int64", "ULONGLONG", VT_UI8},
    {"float", "float", VT_R4},
    {"double", "double", VT_R8},
    {"BYTE", "BYTE", VT_UI1},
    {"CHAR", "CHAR", VT_I1},
    {"SHORT", "SHORT", VT_I2},
    {"USHORT", "USHORT", VT_UI2},
    {"WORD", "WORD", VT_UI2},
    {"INT", "INT", VT_INT},
    {"UINT", "UINT", VT_UINT},
    {"LONG", "LONG", VT_I4},
    {"ULONG", "ULONG", VT_UI4},
    {"DWORD", "DWORD", VT_UI4},
    {"BOOL", "BOOL", VT_I4},
    {"LONGLONG", "LONGLONG", VT_I8},
    {"ULONGLONG", "ULONGLONG", VT_UI8},
    {"FLOAT", "FLOAT", VT_R4},
    {"DOUBLE", "DOUBLE", VT_R8},
    {"BSTR", "BSTR", VT_BSTR},
    {"VARIANT", "VARIANT", VT_VARIANT},
    {"VARIANT_BOOL", "VARIANT_BOOL", VT_BOOL},
    {"DATE", "DATE", VT_DATE},
    {"CURRENCY", "CURRENCY", VT_CY},
    {"CY", "CY", VT_CY},
    {"DECIMAL", "DECIMAL", VT_DECIMAL},
    {"HRESULT", "HRESULT", VT_HRESULT},
    {"SCODE", "SCODE", VT_ERROR},
    {"LCID", "LCID", VT_UI4},
};
}  // namespace

// "unsigned long" is found, but "long unsigned" and a bare "unsigned" are not, because they have
// no row. The result points into the static table: it stays valid for the whole run and must not
// be freed. Compare vt rather than pointers, since "byte" and "BYTE" are separate rows with equal
// contents.
const BaseType* FindBaseType(const std::string& spelling) {
  for (const BaseType& t : kTypes)
    if (spelling == t.idl) return &t;
  return nullptr;
}

}  // namespace idlc
