// BSTR, VARIANT and SAFEARRAY functions, VarBstrCat.
#pragma once
#include "base.h"

// ---- BSTR: a 4-byte byte-length prefix, then the data, then a 2-byte NUL ----
// NULL from SysAllocString(NULL) and when memory runs out or the length does not fit in 32 bits.
// With a NULL source, SysAllocStringLen/ByteLen allocate and terminate the length but leave the
// contents as they are.
EXTERN_C PLATFORM_API BSTR WINAPI SysAllocString(const OLECHAR* psz);
EXTERN_C PLATFORM_API BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui);
EXTERN_C PLATFORM_API BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len);
// TRUE on success, FALSE (and *pbstr unchanged) on failure or a NULL pbstr. The source may lie
// inside *pbstr. SysReAllocString(p, NULL) frees *pbstr and sets it to NULL;
// SysReAllocStringLen(p, NULL, len) keeps the old contents as far as they reach.
EXTERN_C PLATFORM_API INT WINAPI SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
EXTERN_C PLATFORM_API INT WINAPI SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
EXTERN_C PLATFORM_API void WINAPI SysFreeString(BSTR bstrString);
EXTERN_C PLATFORM_API UINT WINAPI SysStringLen(BSTR pbstr);
EXTERN_C PLATFORM_API UINT WINAPI SysStringByteLen(BSTR bstr);

// ---- VARIANT ----
// VariantChangeType(Ex) flags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_CALENDAR_HIJRI 0x08
#define VARIANT_LOCALBOOL 0x10
#define VARIANT_CALENDAR_THAI 0x20
#define VARIANT_CALENDAR_GREGORIAN 0x40
#define VARIANT_USE_NLS 0x80

// Var*From* flags.
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define VAR_TIMEVALUEONLY ((DWORD)0x00000001)
#define VAR_DATEVALUEONLY ((DWORD)0x00000002)
#define VAR_VALIDDATE ((DWORD)0x00000004)
#define VAR_CALENDAR_HIJRI ((DWORD)0x00000008)
#define VAR_LOCALBOOL ((DWORD)0x00000010)
#define VAR_FORMAT_NOSUBSTITUTE ((DWORD)0x00000020)
#define VAR_FOURDIGITYEARS ((DWORD)0x00000040)
#define VAR_CALENDAR_THAI ((DWORD)0x00000080)
#define VAR_CALENDAR_GREGORIAN ((DWORD)0x00000100)

// Every function computes into scratch space first, so that a failure leaves the destination
// as it was. VariantChangeType(Ex) reads and writes numbers, dates and booleans as text in the
// invariant (en-US) form whatever the LCID; reals go to integers rounded half to even; a VT_BOOL
// counts as the VT_I2 -1 or 0 (and becomes "True"/"False" only with VARIANT_ALPHABOOL or
// VARIANT_LOCALBOOL); an object gives its DISPID_VALUE property unless VARIANT_NOVALUEPROP.
EXTERN_C PLATFORM_API void WINAPI VariantInit(VARIANTARG* pvarg);
STDAPI VariantClear(VARIANTARG* pvarg);
STDAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
STDAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
STDAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                           VARTYPE vt);

// Concatenation; a NULL operand counts as empty.
STDAPI VarBstrCat(BSTR bstrLeft, BSTR bstrRight, LPBSTR pbstrResult);

// The conversions the platform itself uses (invariant/en-US forms).
STDAPI VarI4FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, LONG* plOut);
STDAPI VarI8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, LONG64* pi64Out);
STDAPI VarR8FromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DOUBLE* pdblOut);
STDAPI VarBoolFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, VARIANT_BOOL* pboolOut);
STDAPI VarBstrFromI4(LONG lIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
STDAPI VarBstrFromI8(LONG64 i64In, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
STDAPI VarBstrFromR8(DOUBLE dblIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
STDAPI VarBstrFromBool(VARIANT_BOOL boolIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);

// Accessors base.h leaves out.
#define V_NONE(X) V_I2(X)
#define V_ISVECTOR(X) (V_VT(X) & VT_VECTOR)
#define V_UI1REF(X) ((X)->pbVal)
#define V_I1REF(X) ((X)->pcVal)
#define V_I2REF(X) ((X)->piVal)
#define V_UI2REF(X) ((X)->puiVal)
#define V_UI4REF(X) ((X)->pulVal)
#define V_I8REF(X) ((X)->pllVal)
#define V_UI8REF(X) ((X)->pullVal)
#define V_INTREF(X) ((X)->pintVal)
#define V_UINTREF(X) ((X)->puintVal)
#define V_R4REF(X) ((X)->pfltVal)
#define V_R8REF(X) ((X)->pdblVal)
#define V_CYREF(X) ((X)->pcyVal)
#define V_DATEREF(X) ((X)->pdate)
#define V_ERRORREF(X) ((X)->pscode)
#define V_DECIMALREF(X) ((X)->pdecVal)

// ---- SAFEARRAY ----
STDAPI_(SAFEARRAY*) SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
STDAPI_(SAFEARRAY*) SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
STDAPI SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut);
STDAPI SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut);
STDAPI SafeArrayAllocData(SAFEARRAY* psa);
STDAPI SafeArrayDestroy(SAFEARRAY* psa);
STDAPI SafeArrayDestroyData(SAFEARRAY* psa);
STDAPI SafeArrayDestroyDescriptor(SAFEARRAY* psa);
STDAPI_(UINT) SafeArrayGetDim(SAFEARRAY* psa);
STDAPI_(UINT) SafeArrayGetElemsize(SAFEARRAY* psa);
STDAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
STDAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
STDAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// rgIndices holds one index per dimension, the leftmost dimension first. GetElement writes a copy
// into *pv (a new BSTR, an AddRef'd interface, a copied VARIANT) without clearing what was there.
// PutElement takes a BSTR or an interface pointer itself as pv, anything else by address.
STDAPI SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
STDAPI SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
STDAPI SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData);
STDAPI SafeArrayLock(SAFEARRAY* psa);
STDAPI SafeArrayUnlock(SAFEARRAY* psa);
STDAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
STDAPI SafeArrayUnaccessData(SAFEARRAY* psa);
STDAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
STDAPI SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget);
// Changes the count (and lower bound) of the last dimension.
STDAPI SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew);
