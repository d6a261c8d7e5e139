// The error object and the per-thread error information slot. PLATFORM_DEFINE_GUIDS makes
// errorinfo.h define its IIDs here.
#define PLATFORM_DEFINE_GUIDS
#include <platform/errorinfo.h>
#include <platform/oleauto.h>

#include <atomic>
#include <mutex>
#include <new>

#include "base/ref_ptr.h"
#include "oleaut/owned_bstr.h"

namespace {

using oleaut::OwnedBstr;

class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
 public:
  // IUnknown (the identity is the IErrorInfo side).
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
      *ppv = static_cast<IErrorInfo*>(this);
    } else if (riid == IID_ICreateErrorInfo) {
      *ppv = static_cast<ICreateErrorInfo*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  // IErrorInfo
  STDMETHODIMP GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(lock_);
    *pGUID = guid_;
    return S_OK;
  }
  STDMETHODIMP GetSource(BSTR* out) override { return Read(source_, out); }
  STDMETHODIMP GetDescription(BSTR* out) override { return Read(description_, out); }
  STDMETHODIMP GetHelpFile(BSTR* out) override { return Read(help_file_, out); }
  STDMETHODIMP GetHelpContext(DWORD* out) override {
    if (!out) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(lock_);
    *out = help_context_;
    return S_OK;
  }

  // ICreateErrorInfo
  STDMETHODIMP SetGUID(REFGUID rguid) override {
    std::lock_guard<std::mutex> hold(lock_);
    guid_ = rguid;
    return S_OK;
  }
  STDMETHODIMP SetSource(LPOLESTR text) override { return Write(source_, text); }
  STDMETHODIMP SetDescription(LPOLESTR text) override { return Write(description_, text); }
  STDMETHODIMP SetHelpFile(LPOLESTR text) override { return Write(help_file_, text); }
  STDMETHODIMP SetHelpContext(DWORD context) override {
    std::lock_guard<std::mutex> hold(lock_);
    help_context_ = context;
    return S_OK;
  }

 private:
  ~ErrorObject() = default;

  HRESULT Read(const OwnedBstr& field, BSTR* out) {
    std::lock_guard<std::mutex> hold(lock_);
    return field.CopyTo(out);
  }
  HRESULT Write(OwnedBstr& field, LPCOLESTR text) {
    std::lock_guard<std::mutex> hold(lock_);
    return field.Assign(text) ? S_OK : E_OUTOFMEMORY;
  }

  std::atomic<ULONG> refs_{1};
  std::mutex lock_;  // guards every field below
  GUID guid_ = GUID_NULL;
  OwnedBstr source_;
  OwnedBstr description_;
  OwnedBstr help_file_;
  DWORD help_context_ = 0;
};

// The calling thread's error object; only its own thread touches it. The reference it holds goes
// with the thread.
thread_local platform::RefPtr<IErrorInfo> t_error;

}  // namespace

HRESULT STDAPICALLTYPE CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  ErrorObject* object = new (std::nothrow) ErrorObject();
  *pperrinfo = object;
  return object ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDAPICALLTYPE SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (dwReserved != 0) return E_INVALIDARG;
  // The slot changes before the old object is released, so its release may set error info again.
  t_error = platform::RefPtr<IErrorInfo>(perrinfo);
  return S_OK;
}

HRESULT STDAPICALLTYPE GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  if (dwReserved != 0) {
    *pperrinfo = nullptr;
    return E_INVALIDARG;
  }
  *pperrinfo = t_error.Detach();
  return *pperrinfo ? S_OK : S_FALSE;
}
