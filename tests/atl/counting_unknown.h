// A fake object that counts AddRef and Release exactly.
#pragma once

#include <platform.h>

#include "test_module/atl_test_interfaces.h"

namespace atl_test {

// Answers IUnknown and ITestOther; never deletes itself, so tests can read the count at the end.
class CountingUnknown : public ITestOther {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || (riid == IID_ITestOther && answersOther)) {
      *ppv = static_cast<ITestOther*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  STDMETHOD_(ULONG, Release)() override { return --refs; }
  STDMETHOD(Ping)() override {
    ++pings;
    return S_OK;
  }
  ULONG refs = 0;
  int pings = 0;
  bool answersOther = true;
};

}  // namespace atl_test
