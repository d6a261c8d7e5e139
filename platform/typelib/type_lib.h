// The type-library objects: ITypeLib over one loaded description and ITypeInfo over each of its
// types. Both are immutable after load; a type info lives as long as its library and shares its
// reference count.
#pragma once

#include <platform/typelib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/ref_ptr.h"
#include "typelib/typelib_data.h"

namespace platform::typelib {

using platform::RefPtr;

class TypeLibImpl;
class TypeInfoImpl;
struct DispatchTable;

// One type of a description, with the library object that holds it when there is one (a
// description handed to DescribeInterface has none).
struct TypeRef {
  const tlb::TypeLib* lib = nullptr;
  const tlb::TypeInfo* type = nullptr;
  TypeLibImpl* owner = nullptr;
  uint32_t index = 0;
};

// What a parameter's type comes to at the machine level.
struct ResolvedType {
  VARTYPE vt = VT_EMPTY;  // enums as VT_I4, aliases followed, VT_PTR folded into VT_BYREF
  bool isInterface = false;
  bool dispatchBased = false;  // the interface derives from IDispatch
  IID iid = {};
};

// Resolves a local or imported HREFTYPE; imports go through the registered libraries.
HRESULT ResolveRef(const tlb::TypeLib& lib, TypeLibImpl* owner, HREFTYPE href, TypeRef& out);
HRESULT ResolveType(const tlb::TypeLib& lib, TypeLibImpl* owner, const tlb::TypeDesc& t, ResolvedType& out);
// A dispinterface, a dual interface, or an interface with IDispatch among its bases.
bool DerivesFromDispatch(const TypeRef& t);
// The base interface of an interface or dispinterface, if it has one.
HRESULT BaseOf(const TypeRef& t, TypeRef& base, bool& hasBase);
// t followed by its bases up to the root; TYPE_E_CIRCULARTYPE for a chain too deep to be real.
HRESULT BaseChain(const TypeRef& t, std::vector<TypeRef>& chain);

// The standard OLE library (stdole 2.0), built in; it lives as long as the process.
TypeLibImpl* StdOleLib();
using tlb::kLibidStdOle;

// A library by LIBID and version: stdole, the load cache, then HKCR\TypeLib.
HRESULT FindRegisteredLib(REFGUID libid, WORD major, WORD minor, LCID lcid, RefPtr<TypeLibImpl>& out);

// Loads (or finds loaded) the library of a file or module path.
HRESULT LoadCached(const std::u16string& path, RefPtr<TypeLibImpl>& out);
// Drops the registration cache entries of a library whose registration changed.
void ForgetRegistered(REFGUID libid);

// Case folding for the case-insensitive name lookups.
std::u16string FoldName(const char16_t* s, size_t n);
inline std::u16string FoldName(const std::u16string& s) { return FoldName(s.data(), s.size()); }

class TypeInfoImpl final : public ITypeInfo {
 public:
  TypeInfoImpl(TypeLibImpl* lib, uint32_t index);
  ~TypeInfoImpl();

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  STDMETHOD(GetTypeAttr)(TYPEATTR** ppTypeAttr) override;
  STDMETHOD(GetTypeComp)(ITypeComp** ppTComp) override;
  STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** ppFuncDesc) override;
  STDMETHOD(GetVarDesc)(UINT index, VARDESC** ppVarDesc) override;
  STDMETHOD(GetNames)(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override;
  STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* pRefType) override;
  STDMETHOD(GetImplTypeFlags)(UINT index, INT* pImplTypeFlags) override;
  STDMETHOD(GetIDsOfNames)(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override;
  STDMETHOD(Invoke)(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                    EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  STDMETHOD(GetDocumentation)(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                              BSTR* pBstrHelpFile) override;
  STDMETHOD(GetDllEntry)(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                         WORD* pwOrdinal) override;
  STDMETHOD(GetRefTypeInfo)(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
  STDMETHOD(AddressOfMember)(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) override;
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) override;
  STDMETHOD(GetMops)(MEMBERID memid, BSTR* pBstrMops) override;
  STDMETHOD(GetContainingTypeLib)(ITypeLib** ppTLib, UINT* pIndex) override;
  STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* pTypeAttr) override;
  STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* pFuncDesc) override;
  STDMETHOD_(void, ReleaseVarDesc)(VARDESC* pVarDesc) override;

  const tlb::TypeInfo& type() const { return type_; }
  TypeLibImpl* lib() const { return lib_; }
  uint32_t index() const { return index_; }
  TypeRef ref() const;
  // The members with their call plans, own and inherited, made on first use.
  HRESULT Dispatch(const DispatchTable** out) const;

 private:
  TypeLibImpl* const lib_;  // owns this object; read-only
  const uint32_t index_;
  const tlb::TypeInfo& type_;
  // table_ and tableHr_ are written once under tableMutex_, then published by tableReady_
  // (release); readers that see it set (acquire) read them without the lock.
  mutable std::mutex tableMutex_;
  mutable std::atomic<bool> tableReady_{false};
  mutable std::unique_ptr<DispatchTable> table_;
  mutable HRESULT tableHr_ = S_OK;
};

class TypeLibImpl final : public ITypeLib {
 public:
  // Takes a description that Deserialize accepted (or one built in code).
  static RefPtr<TypeLibImpl> Create(tlb::TypeLib data);

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  STDMETHOD_(UINT, GetTypeInfoCount)() override;
  STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** ppTInfo) override;
  STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* pTKind) override;
  STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** ppTinfo) override;
  STDMETHOD(GetLibAttr)(TLIBATTR** ppTLibAttr) override;
  STDMETHOD(GetTypeComp)(ITypeComp** ppTComp) override;
  STDMETHOD(GetDocumentation)(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                              BSTR* pBstrHelpFile) override;
  STDMETHOD(IsName)(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) override;
  STDMETHOD(FindName)(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                      USHORT* pcFound) override;
  STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* pTLibAttr) override;

  const tlb::TypeLib& data() const { return data_; }
  TypeInfoImpl* info(uint32_t index) const { return infos_[index].get(); }
  // The type with this GUID, or null.
  TypeInfoImpl* FindGuid(REFGUID guid) const;

 private:
  explicit TypeLibImpl(tlb::TypeLib data);
  ~TypeLibImpl();

  std::atomic<ULONG> refs_{1};                         // atomic; counts the type infos' references too
  const tlb::TypeLib data_;                            // read-only after construction
  std::vector<std::unique_ptr<TypeInfoImpl>> infos_;   // read-only after construction
};

// A constant of the description as a VARIANT (a BSTR constant is allocated).
void ConstantToVariant(const tlb::Constant& c, VARIANT* out);

// Strings for out-parameters.
BSTR AllocBstr(const std::u16string& s);
inline void SetBstr(BSTR* out, const std::u16string& s) {
  if (out) *out = AllocBstr(s);
}

}  // namespace platform::typelib
