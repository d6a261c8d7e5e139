// IUnknown for the runtime's own heap objects that show one interface.
#pragma once

#include <platform/base.h>

#include <atomic>

namespace platform::com {

// Answers QueryInterface for IUnknown and Iids (all served by Primary), starts with one reference
// and deletes the object on its last Release.
template <class Primary, const IID*... Iids>
class RefCounted : public Primary {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || ((riid == *Iids) || ...)) {
      *ppv = static_cast<Primary*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace platform::com
