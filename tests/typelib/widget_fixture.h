// A small type library built in code and a C++ object implementing its dual interfaces, for the
// type-library tests and benchmarks.
#pragma once

#include <platform.h>

#include <map>
#include <string>

#include "base/ref_ptr.h"
#include "typelib/typelib_data.h"

namespace widget {

using platform::RefPtr;

inline constexpr GUID kLibid = {0x5A1E0001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
inline constexpr GUID kIidBase = {0x5A1E0002, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};
inline constexpr GUID kIidWidget = {0x5A1E0003, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x03}};
inline constexpr GUID kClsidWidget = {0x5A1E0004, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x04}};
inline constexpr GUID kGuidColor = {0x5A1E0005, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x05}};
inline constexpr GUID kIidEvents = {0x5A1E0006, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x06}};

// DISPIDs.
enum : DISPID { kName = 1, kAdd = 2, kDescribe = 3, kSplit = 4, kItem = 5, kPeer = 6, kFail = 7, kEcho = 8 };

// Type indexes in the library.
enum : uint32_t { kTypeColor, kTypeBase, kTypeWidget, kTypeClass, kTypeEvents };

struct IBase : public IDispatch {
  STDMETHOD(get_Name)(BSTR* name) PURE;  // slot 7
  STDMETHOD(put_Name)(BSTR name) PURE;   // slot 8
};

struct IWidget : public IBase {
  STDMETHOD(Add)(LONG a, LONG b, LONG* sum) PURE;                                        // 9
  STDMETHOD(Describe)(BSTR text, VARIANT_BOOL flag, LONG color, VARIANT extra, BSTR* out) PURE;  // 10
  STDMETHOD(Split)(double value, LONG* whole, BSTR* text) PURE;                          // 11
  STDMETHOD(get_Item)(LONG index, VARIANT* value) PURE;                                  // 12
  STDMETHOD(put_Item)(LONG index, VARIANT value) PURE;                                   // 13
  STDMETHOD(get_Peer)(IBase** peer) PURE;                                                // 14
  STDMETHOD(putref_Peer)(IBase* peer) PURE;                                              // 15
  STDMETHOD(Fail)(LONG code) PURE;                                                       // 16
  STDMETHOD(Echo)(VARIANT v, VARIANT* out) PURE;                                         // 17
};
inline constexpr int kWidgetSlots = 18;

// The library: enum Color, dual IBase : IDispatch (imported from stdole), dual IWidget : IBase,
// coclass Widget and a dispinterface WidgetEvents.
platform::tlb::TypeLib MakeLibrary();

// Writes the library's binary form to a file in dir; returns its path.
std::u16string WriteLibrary(const std::string& dir, const platform::tlb::TypeLib& lib, const char* name = "widget.tlb");

// The object: IDispatch answers through the type info handed to it.
class Widget final : public IWidget, public ISupportErrorInfo {
 public:
  Widget(ITypeInfo* info, bool errorInfo = true) : info_(info), errorInfo_(errorInfo) {}
  ~Widget();

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override { return --refs_; }  // lives on the test's stack

  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  STDMETHOD(get_Name)(BSTR* name) override;
  STDMETHOD(put_Name)(BSTR name) override;
  STDMETHOD(Add)(LONG a, LONG b, LONG* sum) override;
  STDMETHOD(Describe)(BSTR text, VARIANT_BOOL flag, LONG color, VARIANT extra, BSTR* out) override;
  STDMETHOD(Split)(double value, LONG* whole, BSTR* text) override;
  STDMETHOD(get_Item)(LONG index, VARIANT* value) override;
  STDMETHOD(put_Item)(LONG index, VARIANT value) override;
  STDMETHOD(get_Peer)(IBase** peer) override;
  STDMETHOD(putref_Peer)(IBase* peer) override;
  STDMETHOD(Fail)(LONG code) override;
  STDMETHOD(Echo)(VARIANT v, VARIANT* out) override;

  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

  ULONG refs() const { return refs_; }
  LONG lastColor = -1;

 private:
  RefPtr<ITypeInfo> info_;
  bool errorInfo_;
  ULONG refs_ = 1;
  std::u16string name_;
  std::map<LONG, VARIANT> items_;
  RefPtr<IBase> peer_;
};

}  // namespace widget
