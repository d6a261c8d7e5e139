// The free-threaded marshaler: its marshal data is the object's own pointer, so every apartment of
// the process gets the object itself.
#include <platform/com.h>

#include <atomic>

#include "base/ref_ptr.h"
#include "com/marshal.h"

namespace platform::com {
namespace {

struct FtmData {
  uint64_t pointer;
  uint32_t flags;
  uint32_t reserved;
};

bool InProcess(DWORD ctx) { return ctx == MSHCTX_INPROC || ctx == MSHCTX_CROSSCTX; }

class FreeThreadedMarshaler {
 public:
  explicit FreeThreadedMarshaler(IUnknown* outer) : outer_(outer ? outer : &inner_) {
    inner_.owner = this;
    marshal_.owner = this;
  }

  IUnknown* inner() { return &inner_; }

 private:
  // The non-delegating unknown that the aggregating object keeps.
  struct Inner final : IUnknown {
    FreeThreadedMarshaler* owner = nullptr;  // read-only after construction
    FreeThreadedMarshaler* self() { return owner; }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      if (riid == IID_IUnknown) {
        *ppv = static_cast<IUnknown*>(this);
      } else if (riid == IID_IMarshal) {
        *ppv = static_cast<IMarshal*>(&self()->marshal_);
      } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
      }
      static_cast<IUnknown*>(*ppv)->AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++self()->refs_; }
    STDMETHODIMP_(ULONG) Release() override {
      FreeThreadedMarshaler* s = self();
      ULONG r = --s->refs_;
      if (!r) delete s;
      return r;
    }
  };

  // IMarshal, whose IUnknown is the outer object's.
  struct Marshal final : IMarshal {
    FreeThreadedMarshaler* owner = nullptr;  // read-only after construction
    FreeThreadedMarshaler* self() { return owner; }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return self()->outer_->QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return self()->outer_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return self()->outer_->Release(); }

    STDMETHODIMP GetUnmarshalClass(REFIID riid, void* pv, DWORD ctx, void* pvCtx, DWORD flags, CLSID* pCid) override {
      if (!pCid) return E_POINTER;
      if (!InProcess(ctx)) {
        RefPtr<IMarshal> std;
        HRESULT hr = CoGetStandardMarshal(riid, static_cast<IUnknown*>(pv), ctx, pvCtx, flags, std.Receive());
        return FAILED(hr) ? hr : std->GetUnmarshalClass(riid, pv, ctx, pvCtx, flags, pCid);
      }
      *pCid = CLSID_InProcFreeMarshaler;
      return S_OK;
    }
    STDMETHODIMP GetMarshalSizeMax(REFIID riid, void* pv, DWORD ctx, void* pvCtx, DWORD flags, DWORD* pSize) override {
      if (!pSize) return E_POINTER;
      *pSize = sizeof(FtmData);
      return S_OK;
    }
    STDMETHODIMP MarshalInterface(IStream* stm, REFIID riid, void* pv, DWORD ctx, void* pvCtx, DWORD flags) override {
      if (!stm || !pv) return E_INVALIDARG;
      if (!InProcess(ctx)) {
        RefPtr<IMarshal> std;
        HRESULT hr = CoGetStandardMarshal(riid, static_cast<IUnknown*>(pv), ctx, pvCtx, flags, std.Receive());
        return FAILED(hr) ? hr : std->MarshalInterface(stm, riid, pv, ctx, pvCtx, flags);
      }
      RefPtr<IUnknown> p;
      HRESULT hr = static_cast<IUnknown*>(pv)->QueryInterface(riid, p.ReceiveVoid());
      if (FAILED(hr)) return hr;
      FtmData d{reinterpret_cast<uint64_t>(p.get()), flags, 0};
      hr = stm->Write(&d, sizeof d, nullptr);
      if (FAILED(hr)) return hr;
      if (!(flags & MSHLFLAGS_TABLEWEAK)) p.Detach();  // the data keeps this reference
      return S_OK;
    }
    STDMETHODIMP UnmarshalInterface(IStream* stm, REFIID riid, void** ppv) override {
      return FtmUnmarshal(stm, riid, ppv);
    }
    STDMETHODIMP ReleaseMarshalData(IStream* stm) override { return FtmReleaseMarshalData(stm); }
    STDMETHODIMP DisconnectObject(DWORD) override { return S_OK; }
  };

  std::atomic<ULONG> refs_{1};
  Inner inner_;
  Marshal marshal_;
  IUnknown* outer_;  // read-only after construction; not held (it holds us)
};

HRESULT ReadData(IStream* stm, FtmData& d) {
  ULONG read = 0;
  if (!stm) return E_INVALIDARG;
  HRESULT hr = stm->Read(&d, sizeof d, &read);
  if (FAILED(hr)) return hr;
  return read == sizeof d && d.pointer ? S_OK : RPC_E_INVALID_DATA;
}

// The class object of CLSID_InProcFreeMarshaler: it makes what CoCreateFreeThreadedMarshaler
// makes. One for the process, without state, so its references need no count.
class FreeThreadedMarshalerClass final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    RefPtr<IUnknown> marshaler;
    HRESULT hr = CoCreateFreeThreadedMarshaler(outer, marshaler.Receive());
    return FAILED(hr) ? hr : marshaler->QueryInterface(riid, ppv);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

}  // namespace

IClassFactory* FreeThreadedMarshalerClassObject() {
  static FreeThreadedMarshalerClass instance;
  return &instance;
}

HRESULT FtmUnmarshal(IStream* stm, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  FtmData d{};
  HRESULT hr = ReadData(stm, d);
  if (FAILED(hr)) return hr;
  auto* p = reinterpret_cast<IUnknown*>(d.pointer);
  hr = p->QueryInterface(riid, ppv);
  if (!(d.flags & (MSHLFLAGS_TABLESTRONG | MSHLFLAGS_TABLEWEAK))) p->Release();  // the data's reference is used up
  return hr;
}

HRESULT FtmReleaseMarshalData(IStream* stm) {
  FtmData d{};
  HRESULT hr = ReadData(stm, d);
  if (FAILED(hr)) return hr;
  if (!(d.flags & MSHLFLAGS_TABLEWEAK)) reinterpret_cast<IUnknown*>(d.pointer)->Release();
  return S_OK;
}

}  // namespace platform::com

HRESULT STDAPICALLTYPE CoCreateFreeThreadedMarshaler(LPUNKNOWN punkOuter, LPUNKNOWN* ppunkMarshal) {
  if (!ppunkMarshal) return E_INVALIDARG;
  auto* ftm = new (std::nothrow) platform::com::FreeThreadedMarshaler(punkOuter);
  if (!ftm) {
    *ppunkMarshal = nullptr;
    return E_OUTOFMEMORY;
  }
  *ppunkMarshal = ftm->inner();
  return S_OK;
}
