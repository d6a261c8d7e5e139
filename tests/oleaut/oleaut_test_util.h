// Owners for the values the tests make, and a fake object that counts its references.
#pragma once

#include <platform/errorinfo.h>
#include <platform/oleauto.h>

#include <memory>
#include <string>

namespace oleaut_test {

struct BstrFree {
  void operator()(OLECHAR* p) const { SysFreeString(p); }
};
using UniqueBstr = std::unique_ptr<OLECHAR, BstrFree>;

struct ArrayDestroy {
  void operator()(SAFEARRAY* p) const { SafeArrayDestroy(p); }
};
using UniqueArray = std::unique_ptr<SAFEARRAY, ArrayDestroy>;

// A VARIANT cleared at the end of the scope.
class Var {
 public:
  Var() { VariantInit(&v_); }
  ~Var() { VariantClear(&v_); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
  VARIANT* operator&() { return &v_; }
  VARIANT* operator->() { return &v_; }
  VARIANT& operator*() { return v_; }

 private:
  VARIANT v_;
};

inline std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Lives on the test's stack; `refs` starts at the test's own reference, so a balanced test ends
// with refs == 1. Answers IDispatch only when `is_dispatch`.
class CountingObject final : public IDispatch {
 public:
  CountingObject() { VariantInit(&value); }
  ~CountingObject() { VariantClear(&value); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    ++queries;
    if (riid == IID_IUnknown || (is_dispatch && riid == IID_IDispatch)) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    ++addrefs;
    return ++refs;
  }
  STDMETHODIMP_(ULONG) Release() override {
    ++releases;
    return --refs;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO*, UINT*) override {
    ++invokes;
    last_dispid = id;
    last_flags = flags;
    last_arg_count = params ? static_cast<int>(params->cArgs) : -1;
    if (FAILED(invoke_result)) return invoke_result;
    return result ? VariantCopy(result, &value) : S_OK;
  }

  IDispatch* dispatch() { return this; }
  IUnknown* unknown() { return this; }
  // Puts a reference to the object into *v (VT_UNKNOWN or VT_DISPATCH), which holds nothing.
  void PutInto(VARIANT* v, VARTYPE vt) {
    V_VT(v) = vt;
    V_UNKNOWN(v) = unknown();
    AddRef();
  }

  ULONG refs = 1;
  int addrefs = 0;
  int releases = 0;
  int queries = 0;
  int invokes = 0;
  bool is_dispatch = true;
  VARIANT value;  // what the default property gives
  HRESULT invoke_result = S_OK;
  DISPID last_dispid = 12345;
  WORD last_flags = 0;
  int last_arg_count = -2;
};

}  // namespace oleaut_test
