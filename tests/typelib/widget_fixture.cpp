#include "widget_fixture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace widget {

namespace tlb = platform::tlb;

namespace {

using tlb::MakeParam;
using tlb::PointerTo;
using tlb::Scalar;
using tlb::UserDefined;

tlb::Param P(const char16_t* name, tlb::TypeDesc type, USHORT flags) { return MakeParam(name, std::move(type), flags); }
tlb::Func F(MEMBERID id, const char16_t* name, int invkind, int slot, std::vector<tlb::Param> params) {
  tlb::Func f;
  f.memid = id;
  f.name = name;
  f.invkind = invkind;
  f.vtableSlot = int16_t(slot);
  f.result = Scalar(VT_HRESULT);
  f.params = std::move(params);
  return f;
}

constexpr USHORT kIn = PARAMFLAG_FIN, kOut = PARAMFLAG_FOUT, kRet = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;

}  // namespace

tlb::TypeLib MakeLibrary() {
  tlb::TypeLib lib;
  lib.libid = kLibid;
  lib.name = u"WidgetLib";
  lib.helpString = u"Widget Library 1.3";
  lib.lcid = 0x409;
  lib.majorVersion = 1;
  lib.minorVersion = 3;
  lib.imports.push_back({tlb::kLibidStdOle, 2, 0, IID_IDispatch, u"IDispatch"});

  tlb::TypeInfo color;
  color.kind = tlb::TypeKind::Enum;
  color.name = u"Color";
  color.guid = kGuidColor;
  for (auto [name, value] : {std::pair{u"Red", 0}, {u"Green", 1}, {u"Blue", 5}}) {
    tlb::Var v;
    v.memid = 0x40000000 + value;
    v.name = name;
    v.type = Scalar(VT_I4);
    v.value.vt = VT_I4;
    v.value.i = value;
    color.vars.push_back(v);
  }
  lib.types.push_back(color);

  tlb::TypeInfo base;
  base.kind = tlb::TypeKind::Interface;
  base.name = u"IBase";
  base.helpString = u"The base";
  base.guid = kIidBase;
  base.typeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
  base.vtableSlots = 9;
  base.impls.push_back({tlb::ImportRefOf(0), 0});
  base.funcs.push_back(F(kName, u"Name", INVOKE_PROPERTYGET, 7, {P(u"name", PointerTo(Scalar(VT_BSTR)), kRet)}));
  base.funcs.push_back(F(kName, u"Name", INVOKE_PROPERTYPUT, 8, {P(u"name", Scalar(VT_BSTR), kIn)}));
  lib.types.push_back(base);

  tlb::TypeInfo w;
  w.kind = tlb::TypeKind::Interface;
  w.name = u"IWidget";
  w.helpString = u"A widget";
  w.guid = kIidWidget;
  w.typeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
  w.vtableSlots = kWidgetSlots;
  w.impls.push_back({tlb::LocalRef(kTypeBase), 0});
  tlb::Param b = P(u"b", Scalar(VT_I4), kIn | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
  b.defaultValue.vt = VT_I4;
  b.defaultValue.i = 10;
  w.funcs.push_back(
      F(kAdd, u"Add", INVOKE_FUNC, 9, {P(u"a", Scalar(VT_I4), kIn), b, P(u"sum", PointerTo(Scalar(VT_I4)), kRet)}));
  w.funcs.back().helpString = u"Adds two numbers";
  tlb::Param extra = P(u"extra", Scalar(VT_VARIANT), kIn | PARAMFLAG_FOPT);
  w.funcs.push_back(F(kDescribe, u"Describe", INVOKE_FUNC, 10,
                      {P(u"text", Scalar(VT_BSTR), kIn), P(u"flag", Scalar(VT_BOOL), kIn),
                       P(u"color", UserDefined(tlb::LocalRef(kTypeColor)), kIn), extra,
                       P(u"out", PointerTo(Scalar(VT_BSTR)), kRet)}));
  w.funcs.back().optionalCount = 1;
  w.funcs.push_back(F(kSplit, u"Split", INVOKE_FUNC, 11,
                      {P(u"value", Scalar(VT_R8), kIn), P(u"whole", PointerTo(Scalar(VT_I4)), kOut),
                       P(u"text", PointerTo(Scalar(VT_BSTR)), kIn | kOut)}));
  w.funcs.push_back(F(kItem, u"Item", INVOKE_PROPERTYGET, 12,
                      {P(u"index", Scalar(VT_I4), kIn), P(u"value", PointerTo(Scalar(VT_VARIANT)), kRet)}));
  w.funcs.push_back(F(kItem, u"Item", INVOKE_PROPERTYPUT, 13,
                      {P(u"index", Scalar(VT_I4), kIn), P(u"value", Scalar(VT_VARIANT), kIn)}));
  w.funcs.push_back(F(kPeer, u"Peer", INVOKE_PROPERTYGET, 14,
                      {P(u"peer", PointerTo(PointerTo(UserDefined(tlb::LocalRef(kTypeBase)))), kRet)}));
  w.funcs.push_back(F(kPeer, u"Peer", INVOKE_PROPERTYPUTREF, 15,
                      {P(u"peer", PointerTo(UserDefined(tlb::LocalRef(kTypeBase))), kIn)}));
  w.funcs.push_back(F(kFail, u"Fail", INVOKE_FUNC, 16, {P(u"code", Scalar(VT_I4), kIn)}));
  w.funcs.push_back(F(kEcho, u"Echo", INVOKE_FUNC, 17,
                      {P(u"v", Scalar(VT_VARIANT), kIn), P(u"out", PointerTo(Scalar(VT_VARIANT)), kRet)}));
  lib.types.push_back(w);

  tlb::TypeInfo cls;
  cls.kind = tlb::TypeKind::CoClass;
  cls.name = u"Widget";
  cls.guid = kClsidWidget;
  cls.typeFlags = TYPEFLAG_FCANCREATE;
  cls.impls.push_back({tlb::LocalRef(kTypeWidget), IMPLTYPEFLAG_FDEFAULT});
  cls.impls.push_back({tlb::LocalRef(kTypeEvents), IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE});
  lib.types.push_back(cls);

  tlb::TypeInfo events;
  events.kind = tlb::TypeKind::Dispatch;
  events.name = u"WidgetEvents";
  events.guid = kIidEvents;
  events.impls.push_back({tlb::ImportRefOf(0), 0});
  tlb::Func changed = F(1, u"Changed", INVOKE_FUNC, -1, {P(u"what", Scalar(VT_BSTR), kIn)});
  changed.funckind = FUNC_DISPATCH;
  changed.result = Scalar(VT_VOID);
  events.funcs.push_back(changed);
  lib.types.push_back(events);
  return lib;
}

std::u16string WriteLibrary(const std::string& dir, const tlb::TypeLib& lib, const char* name) {
  std::string path = dir + "/" + name;
  std::vector<uint8_t> blob = tlb::Serialize(lib);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(blob.data(), 1, blob.size(), f);
  std::fclose(f);
  return std::u16string(path.begin(), path.end());
}

Widget::~Widget() {
  for (auto& [index, v] : items_) VariantClear(&v);
}

STDMETHODIMP Widget::QueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidBase || riid == kIidWidget) {
    *ppv = static_cast<IWidget*>(this);
  } else if (riid == IID_ISupportErrorInfo && errorInfo_) {
    *ppv = static_cast<ISupportErrorInfo*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP Widget::GetTypeInfoCount(UINT* pctinfo) {
  *pctinfo = 1;
  return S_OK;
}

STDMETHODIMP Widget::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  *ppTInfo = RefPtr<ITypeInfo>(info_).Detach();
  return S_OK;
}

STDMETHODIMP Widget::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
  return DispGetIDsOfNames(info_.get(), rgszNames, cNames, rgDispId);
}

STDMETHODIMP Widget::Invoke(DISPID id, REFIID, LCID, WORD wFlags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO* ei,
                            UINT* argErr) {
  return DispInvoke(static_cast<IWidget*>(this), info_.get(), id, wFlags, dp, result, ei, argErr);
}

STDMETHODIMP Widget::get_Name(BSTR* name) {
  *name = SysAllocStringLen(name_.data(), UINT(name_.size()));
  return S_OK;
}

STDMETHODIMP Widget::put_Name(BSTR name) {
  name_.assign(name ? name : u"", name ? SysStringLen(name) : 0);
  return S_OK;
}

STDMETHODIMP Widget::Add(LONG a, LONG b, LONG* sum) {
  *sum = static_cast<LONG>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));  // wraps, as 32-bit hardware does
  return S_OK;
}

STDMETHODIMP Widget::Describe(BSTR text, VARIANT_BOOL flag, LONG color, VARIANT extra, BSTR* out) {
  lastColor = color;
  char tail[64];
  std::snprintf(tail, sizeof tail, "|%c|%d|%d", flag == VARIANT_TRUE ? 'T' : flag ? '?' : 'F', int(color),
                int(extra.vt));
  std::u16string s(text ? text : u"", text ? SysStringLen(text) : 0);
  s.append(tail, tail + std::strlen(tail));
  if (extra.vt == VT_ERROR && extra.scode == DISP_E_PARAMNOTFOUND) s += u"|missing";
  *out = SysAllocStringLen(s.data(), UINT(s.size()));
  return S_OK;
}

STDMETHODIMP Widget::Split(double value, LONG* whole, BSTR* text) {
  if (!whole || !text) return E_POINTER;
  // A value outside LONG's range (or NaN) has no whole part to give.
  *whole = value > -2147483649.0 && value < 2147483648.0 ? LONG(value) : 0;
  std::u16string s(*text ? *text : u"", *text ? SysStringLen(*text) : 0);
  s += u"!";
  SysFreeString(*text);
  *text = SysAllocStringLen(s.data(), UINT(s.size()));
  return S_OK;
}

STDMETHODIMP Widget::get_Item(LONG index, VARIANT* value) {
  auto it = items_.find(index);
  if (it == items_.end()) return E_INVALIDARG;
  return VariantCopy(value, &it->second);
}

STDMETHODIMP Widget::put_Item(LONG index, VARIANT value) {
  VARIANT& slot = items_[index];
  if (slot.vt == 0) VariantInit(&slot);
  return VariantCopy(&slot, &value);
}

STDMETHODIMP Widget::get_Peer(IBase** peer) {
  *peer = RefPtr<IBase>(peer_).Detach();
  return S_OK;
}

STDMETHODIMP Widget::putref_Peer(IBase* peer) {
  peer_ = RefPtr<IBase>(peer);
  return S_OK;
}

STDMETHODIMP Widget::Fail(LONG code) {
  RefPtr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.Receive()))) {
    create->SetSource(const_cast<LPOLESTR>(u"Widget"));
    create->SetDescription(const_cast<LPOLESTR>(u"it failed"));
    create->SetHelpFile(const_cast<LPOLESTR>(u"widget.chm"));
    create->SetHelpContext(42);
    RefPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(info.Receive()))))
      SetErrorInfo(0, info.get());
  }
  return code;
}

STDMETHODIMP Widget::Echo(VARIANT v, VARIANT* out) { return VariantCopy(out, &v); }

STDMETHODIMP Widget::InterfaceSupportsErrorInfo(REFIID riid) { return riid == kIidWidget ? S_OK : S_FALSE; }

}  // namespace widget
