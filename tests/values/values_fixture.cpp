#include "values_fixture.h"

namespace values_test {

void Values::SetUpTestSuite() {
  // Collation expectations are written for en-US, whatever the machine's locale.
  HKEY intl = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &intl, nullptr),
            ERROR_SUCCESS);
  static const char16_t kLocale[] = u"en-US";
  RegSetValueExW(intl, u"LocaleName", 0, REG_SZ, reinterpret_cast<const BYTE*>(kLocale), sizeof kLocale);
  RegCloseKey(intl);

  rilo_test::RegisteredRilo::SetUpTestSuite();
}

ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

DISPID DispIdOf(IDispatch* object, const OLECHAR* name) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return DISPID_UNKNOWN;
  return id;
}

HRESULT Call(IDispatch* object, const OLECHAR* name, WORD flags, const std::vector<CComVariant>& args,
             VARIANT* result) {
  DISPID id = DispIdOf(object, name);
  if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
  // Invoke takes the arguments last to first.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  EXCEPINFO excep = {};
  UINT argErr = 0;
  HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &excep, &argErr);
  if (hr == DISP_E_EXCEPTION && FAILED(excep.scode)) hr = excep.scode;
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  return hr;
}

HRESULT Get(IDispatch* object, const OLECHAR* name, VARIANT* result) {
  return Call(object, name, DISPATCH_PROPERTYGET, {}, result);
}

HRESULT Put(IDispatch* object, const OLECHAR* name, const CComVariant& value) {
  return Call(object, name, DISPATCH_PROPERTYPUT, {value});
}

CComBSTR Bstr(const std::u16string& text) {
  CComBSTR s;
  s.Attach(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
  return s;
}

std::string Text(BSTR s) {
  if (!s || SysStringLen(s) == 0) return std::string();
  int len = static_cast<int>(SysStringLen(s));
  int n = WideCharToMultiByte(CP_UTF8, 0, s, len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, len, out.data(), n, nullptr, nullptr);
  return out;
}

bool IsNull(BSTR s) { return s == nullptr; }

std::vector<CComVariant> Drain(IUnknown* enumerator) {
  std::vector<CComVariant> out;
  CComPtr<IEnumVARIANT> e;
  if (FAILED(enumerator->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)))) return out;
  for (;;) {
    CComVariant v;
    ULONG fetched = 0;
    if (e->Next(1, &v, &fetched) != S_OK || fetched != 1) break;
    out.push_back(v);
  }
  return out;
}

}  // namespace values_test
