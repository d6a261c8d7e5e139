// Proxies: interface pointers, valid in one apartment, to an object of another. Each call runs on
// the object's apartment while the caller waits; interface pointers among the arguments are
// marshalled on the way in and out, everything else is passed as is.
#include <platform/errorinfo.h>
#include <platform/sync.h>

#include <atomic>
#include <vector>

#include "com/marshal.h"
#include "com/proxy_shape.h"

namespace platform::com {
namespace {

// {8B0E6D14-3F5A-4C2E-A7B9-1D6C4E8F2A31}: asks an interface pointer whether it is one of our proxies.
constexpr IID IID_IPlatformProxy = {0x8B0E6D14, 0x3F5A, 0x4C2E, {0xA7, 0xB9, 0x1D, 0x6C, 0x4E, 0x8F, 0x2A, 0x31}};

}  // namespace

class ProxyManager;

// One interface of a proxy; the interface pointer points at `vtbl`.
struct InterfaceProxy {
  // Must stay the first member: callers treat the address of this struct as an interface pointer
  // and read the vtable pointer from its start.
  void* const* vtbl;             // read-only after construction
  // Not counted; the manager owns this struct, so it cannot go first.
  ProxyManager* manager;         // read-only after construction
  const ProxyShape* shape;       // read-only after construction
};

// The proxy's identity: one per object and client apartment, holding the object's stub strongly.
class ProxyManager final : public IUnknown {
 public:
  // Takes over a strong hold that the creator has already added with AddStrong; Destroy gives it
  // back. The count starts at one, so the creator adopts the pointer instead of adding a
  // reference.
  ProxyManager(std::shared_ptr<Stub> stub, const std::shared_ptr<Apartment>& client)
      : stub_(std::move(stub)), client_(client) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPlatformProxy) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    if (InterfaceProxy* p = Find(riid)) {
      *ppv = p;
      AddRef();
      return S_OK;
    }
    if (disconnected()) return CO_E_OBJNOTCONNECTED;
    const ProxyShape* shape = GetProxyShape(riid);
    if (!shape) return E_NOINTERFACE;
    if (!StubHasInterface(*stub_, riid)) {
      HRESULT found = E_NOINTERFACE;
      HRESULT hr = RunInApartment(stub_->apt.lock(), [&] {
        IUnknown* unused;
        found = StubInterface(*stub_, riid, &unused);
      });
      if (FAILED(hr)) return hr;
      if (FAILED(found)) return found;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    InterfaceProxy* p = FindLocked(riid);
    if (!p) {
      ifaces_.push_back(std::make_unique<InterfaceProxy>(InterfaceProxy{shape->vtable.data(), this, shape}));
      p = ifaces_.back().get();
    }
    *ppv = p;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG r = --refs_;
    if (r == 0) Destroy();
    return r;
  }

  // A reference unless the proxy is already going away.
  bool TryAddRef() {
    // The apartment's map holds managers without a reference, so GetProxy can find one whose count
    // has just reached zero. Zero must never rise again. A failed exchange reloads `r`, and the
    // loop decides anew.
    ULONG r = refs_.load();
    while (r != 0)
      if (refs_.compare_exchange_weak(r, r + 1)) return true;
    return false;
  }

  const std::shared_ptr<Stub>& stub() const { return stub_; }

  // Ends the proxy's hold on the object, once: when its apartment ends or when it goes. Calls
  // through it fail from then on.
  void Disconnect() {
    if (!disconnected_.exchange(true)) ReleaseStrong(stub_);
  }
  bool disconnected() const { return disconnected_.load(); }

  HRESULT Call(const ProxyShape& shape, const MethodShape& method, void** args);

 private:
  InterfaceProxy* Find(REFIID iid) {
    std::lock_guard<std::mutex> lock(mutex_);
    return FindLocked(iid);
  }
  InterfaceProxy* FindLocked(REFIID iid) {
    for (auto& p : ifaces_)
      if (p->shape->iid == iid) return p.get();
    return nullptr;
  }
  void Destroy() {
    if (auto client = client_.lock()) {
      std::lock_guard<std::mutex> lock(client->mutex);
      auto it = client->proxies.find(stub_.get());
      if (it != client->proxies.end() && it->second == this) client->proxies.erase(it);
    }
    Disconnect();
    delete this;
  }

  std::atomic<ULONG> refs_{1};
  std::atomic<bool> disconnected_{false};                 // atomic: set once
  std::shared_ptr<Stub> stub_;                            // read-only after construction
  // Weak, so a leaked proxy does not keep its client apartment alive.
  std::weak_ptr<Apartment> client_;                       // read-only after construction
  std::mutex mutex_;
  std::vector<std::unique_ptr<InterfaceProxy>> ifaces_;   // mutex_; entries live as long as the manager
};

namespace {

// The IUnknown methods are answered on the client's side. AddRef and Release use the manager's
// count, shared by its interfaces, and do not enter the object's apartment.
HRESULT STDMETHODCALLTYPE ProxyQueryInterface(InterfaceProxy* self, const IID* riid, void** ppv) {
  return self->manager->QueryInterface(*riid, ppv);
}
ULONG STDMETHODCALLTYPE ProxyAddRef(InterfaceProxy* self) { return self->manager->AddRef(); }
ULONG STDMETHODCALLTYPE ProxyRelease(InterfaceProxy* self) { return self->manager->Release(); }

// Exact types only: a VARIANT with VT_BYREF or VT_ARRAY added does not match and is passed as is.
bool HoldsInterface(const VARIANT& v) { return v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH; }
const IID& InterfaceOf(const VARIANT& v) { return v.vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown; }

// The marshalled state of one argument.
struct ArgState {
  std::unique_ptr<Packet> in;                     // interface on the way in
  std::vector<std::unique_ptr<Packet>> outs;      // interfaces on the way out (one, or one per element)
  // Target side.
  RefPtr<IUnknown> local;                         // an [in] interface, held for the call
  std::vector<RefPtr<IUnknown>> locals;           // DISPPARAMS' interfaces
  // libffi takes the address of each argument value. For an out pointer the value is `&ptr`, so it
  // needs a home of its own, `pptr`, whose address goes into the call.
  void* ptr = nullptr;                            // the slot an [out] interface is written to
  void* pptr = nullptr;                           // the pointer to that slot, passed to the callee
  VARIANT var{};                                  // a VARIANT passed in place of the caller's
  VARIANT* pvar = nullptr;
  bool copied = false;                            // var replaces the caller's VARIANT*
  std::vector<VARIANT> vars;                      // DISPPARAMS' arguments
  DISPPARAMS params{};
  DISPPARAMS* pparams = nullptr;
  IID outIid = {};
};

template <class T>
T& ArgValue(void** args, size_t i) {
  // args[0] is the interface pointer, so method argument 0 sits at args[1]. Each entry points at
  // the value and is not the value itself.
  return *static_cast<T*>(args[i + 1]);
}

// A null interface gives a null packet and leaves `hr` alone, so a null result is a failure only
// when `hr` says so.
std::unique_ptr<Packet> MarshalIn(REFIID iid, IUnknown* p, HRESULT& hr) {
  if (!p) return nullptr;
  auto packet = std::make_unique<Packet>();
  HRESULT h = packet->Marshal(iid, p, MSHLFLAGS_NORMAL);
  if (FAILED(h)) {
    hr = h;
    return nullptr;
  }
  return packet;
}

// Marshals an interface the callee gave back, then lets go of the callee's reference.
std::unique_ptr<Packet> MarshalOut(REFIID iid, void* p, HRESULT& failure) {
  if (!p) return nullptr;
  // Adopted before marshalling, so the callee's reference is dropped on failure too.
  RefPtr<IUnknown> owned = RefPtr<IUnknown>::Adopt(static_cast<IUnknown*>(p));
  auto packet = std::make_unique<Packet>();
  HRESULT hr = packet->Marshal(iid, owned.get(), MSHLFLAGS_NORMAL);
  if (FAILED(hr)) {
    if (SUCCEEDED(failure)) failure = hr;
    return nullptr;
  }
  return packet;
}

// Unmarshals an incoming interface on the object's side.
void UnmarshalIn(std::unique_ptr<Packet>& packet, REFIID iid, void** slot, HRESULT& failure) {
  *slot = nullptr;
  if (!packet) return;
  // Consuming, because each packet is delivered once. The reference written to `slot` belongs to
  // whoever owns the slot.
  HRESULT hr = packet->Unmarshal(iid, slot, true);
  if (FAILED(hr) && SUCCEEDED(failure)) failure = hr;
}

// Unmarshals a packet in the caller's apartment into `slot`.
HRESULT Land(std::unique_ptr<Packet>& packet, REFIID iid, void** slot) {
  *slot = nullptr;
  if (!packet) return S_OK;
  HRESULT hr = packet->Unmarshal(iid, slot, true);
  // Released now, in the caller's apartment, whether or not the unmarshalling worked.
  packet.reset();
  return hr;
}

// `aux` is the index of the requested count, `aux2` that of the fetched-count pointer, negative if
// there is none. With 10 requested, a fetched 3 gives 3 and a fetched 12 is cut to 10. Without the
// pointer, S_OK means 10 and any other result, S_FALSE included, means 0.
ULONG FetchedCount(const ArgShape& a, void** args, HRESULT callHr) {
  ULONG celt = ArgValue<ULONG>(args, a.aux);
  ULONG* fetched = a.aux2 >= 0 ? ArgValue<ULONG*>(args, a.aux2) : nullptr;
  if (fetched) return std::min(*fetched, celt);
  return callHr == S_OK ? celt : 0;
}

}  // namespace

// The order is fixed by IUnknown's vtable: QueryInterface, AddRef, Release.
void* const kProxyUnknownSlots[3] = {reinterpret_cast<void*>(&ProxyQueryInterface),
                                     reinterpret_cast<void*>(&ProxyAddRef), reinterpret_cast<void*>(&ProxyRelease)};

HRESULT ProxyManager::Call(const ProxyShape& shape, const MethodShape& method, void** args) {
  if (disconnected()) return CO_E_OBJNOTCONNECTED;
  auto home = stub_->apt.lock();
  if (!home || home->ended) return RPC_E_DISCONNECTED;
  const size_t n = method.args.size();
  std::vector<ArgState> st(n);

  // Caller's side: interfaces going in.
  HRESULT hr = S_OK;
  for (size_t i = 0; i < n && SUCCEEDED(hr); ++i) {
    const ArgShape& a = method.args[i];
    switch (a.travel) {
      case Travel::InItf:
        st[i].in = MarshalIn(a.iid, ArgValue<IUnknown*>(args, i), hr);
        break;
      case Travel::InOutItf: {
        IUnknown** pp = ArgValue<IUnknown**>(args, i);
        if (pp) st[i].in = MarshalIn(a.iid, *pp, hr);
        break;
      }
      case Travel::InVariant: {
        VARIANT& v = ArgValue<VARIANT>(args, i);
        if (HoldsInterface(v)) st[i].in = MarshalIn(InterfaceOf(v), v.punkVal, hr);
        break;
      }
      case Travel::VariantRef: {
        VARIANT* v = ArgValue<VARIANT*>(args, i);
        if (a.in && v && HoldsInterface(*v)) st[i].in = MarshalIn(InterfaceOf(*v), v->punkVal, hr);
        break;
      }
      case Travel::DispParams: {
        DISPPARAMS* dp = ArgValue<DISPPARAMS*>(args, i);
        if (!dp || !dp->rgvarg) break;
        st[i].outs.resize(dp->cArgs);
        for (UINT k = 0; k < dp->cArgs && SUCCEEDED(hr); ++k)
          if (HoldsInterface(dp->rgvarg[k]))
            st[i].outs[k] = MarshalIn(InterfaceOf(dp->rgvarg[k]), dp->rgvarg[k].punkVal, hr);
        break;
      }
      default:
        break;
    }
  }
  if (FAILED(hr)) return hr;

  // Object's side.
  HRESULT callHr = RPC_E_DISCONNECTED;
  HRESULT inFailure = S_OK, outFailure = S_OK;
  bool called = false;
  RefPtr<IErrorInfo> errorInfo;  // what a failing callee left for its caller
  HRESULT rc = RunInApartment(home, [&] {
    IUnknown* target = nullptr;
    HRESULT h = StubInterface(*stub_, shape.iid, &target);
    if (FAILED(h)) {
      callHr = h == E_NOINTERFACE ? E_NOINTERFACE : RPC_E_DISCONNECTED;
      return;
    }
    std::vector<void*> values(n + 1);
    values[0] = &target;
    for (size_t i = 0; i < n; ++i) {
      const ArgShape& a = method.args[i];
      ArgState& s = st[i];
      values[i + 1] = args[i + 1];
      switch (a.travel) {
        case Travel::InItf:
          UnmarshalIn(s.in, a.iid, s.local.ReceiveVoid(), inFailure);
          s.ptr = s.local.get();
          values[i + 1] = &s.ptr;
          break;
        case Travel::OutItf:
        case Travel::InOutItf:
        case Travel::IidIsOut:
          if (!ArgValue<void**>(args, i)) break;  // a NULL out pointer reaches the callee as it is
          UnmarshalIn(s.in, a.iid, &s.ptr, inFailure);  // the callee owns an [in, out] value
          s.pptr = &s.ptr;
          values[i + 1] = &s.pptr;
          break;
        case Travel::InVariant:
          s.var = ArgValue<VARIANT>(args, i);
          if (s.in) {
            UnmarshalIn(s.in, InterfaceOf(s.var), s.local.ReceiveVoid(), inFailure);
            s.var.punkVal = s.local.get();
          }
          values[i + 1] = &s.var;
          break;
        case Travel::VariantRef: {
          VARIANT* v = ArgValue<VARIANT*>(args, i);
          if (v && s.in) {
            s.var = *v;
            UnmarshalIn(s.in, InterfaceOf(*v), reinterpret_cast<void**>(&s.var.punkVal), inFailure);
            s.copied = true;
            s.pvar = &s.var;
            values[i + 1] = &s.pvar;
          }
          break;
        }
        case Travel::DispParams: {
          DISPPARAMS* dp = ArgValue<DISPPARAMS*>(args, i);
          if (!dp || !dp->rgvarg) break;
          s.vars.assign(dp->rgvarg, dp->rgvarg + dp->cArgs);
          s.locals.resize(dp->cArgs);
          for (UINT k = 0; k < dp->cArgs; ++k) {
            if (!s.outs[k]) continue;
            UnmarshalIn(s.outs[k], InterfaceOf(s.vars[k]), s.locals[k].ReceiveVoid(), inFailure);
            s.vars[k].punkVal = s.locals[k].get();
          }
          s.outs.clear();
          s.params = *dp;
          s.params.rgvarg = s.vars.data();
          s.pparams = &s.params;
          values[i + 1] = &s.pparams;
          break;
        }
        default:
          break;
      }
    }
    if (FAILED(inFailure)) {
      // An argument cannot reach this apartment: the call is not made; what was unmarshalled goes.
      callHr = inFailure;
      for (size_t i = 0; i < n; ++i) {
        const Travel t = method.args[i].travel;
        if ((t == Travel::OutItf || t == Travel::InOutItf || t == Travel::IidIsOut) && st[i].ptr)
          RefPtr<IUnknown>::Adopt(static_cast<IUnknown*>(st[i].ptr));
        if (t == Travel::VariantRef && st[i].copied && HoldsInterface(st[i].var) && st[i].var.punkVal)
          RefPtr<IUnknown>::Adopt(st[i].var.punkVal);
        st[i].pptr = nullptr;
        st[i].copied = false;
        st[i].local.Reset();
        st[i].locals.clear();
      }
      return;
    }
    ffi_arg result = 0;
    void* fn = (*reinterpret_cast<void***>(target))[method.slot];
    ffi_call(const_cast<ffi_cif*>(&method.cif), FFI_FN(fn), &result, values.data());
    callHr = static_cast<HRESULT>(result);
    called = true;
    if (FAILED(callHr)) GetErrorInfo(0, errorInfo.Receive());

    // Interfaces going out, marshalled here and released here.
    for (size_t i = 0; i < n; ++i) {
      const ArgShape& a = method.args[i];
      ArgState& s = st[i];
      switch (a.travel) {
        case Travel::OutItf:
        case Travel::InOutItf:
          if (s.pptr) s.outs.push_back(MarshalOut(a.iid, s.ptr, outFailure));
          break;
        case Travel::IidIsOut:
          s.outIid = *ArgValue<const IID*>(args, a.aux);
          if (s.pptr) s.outs.push_back(MarshalOut(s.outIid, s.ptr, outFailure));
          break;
        case Travel::VariantRef: {
          VARIANT* v = s.copied ? &s.var : ArgValue<VARIANT*>(args, i);
          if (v && HoldsInterface(*v) && !a.out) {
            // An [in] copy: its interface was ours to hold for the call.
            if (s.copied && v->punkVal) v->punkVal->Release();
            if (s.copied) v->punkVal = nullptr;
          } else if (a.out && v && HoldsInterface(*v)) {
            s.outs.push_back(MarshalOut(InterfaceOf(*v), v->punkVal, outFailure));
            v->punkVal = nullptr;
          }
          break;
        }
        case Travel::ItfArray:
        case Travel::VariantArray:
        case Travel::ConnectArray: {
          ULONG count = FetchedCount(a, args, callHr);
          auto* base = ArgValue<char*>(args, i);
          if (!base) break;
          for (ULONG k = 0; k < count; ++k) {
            if (a.travel == Travel::ItfArray) {
              auto& p = reinterpret_cast<IUnknown**>(base)[k];
              s.outs.push_back(MarshalOut(a.iid, p, outFailure));
              p = nullptr;
            } else if (a.travel == Travel::ConnectArray) {
              auto& p = reinterpret_cast<CONNECTDATA*>(base)[k].pUnk;
              s.outs.push_back(MarshalOut(IID_IUnknown, p, outFailure));
              p = nullptr;
            } else {
              VARIANT& v = reinterpret_cast<VARIANT*>(base)[k];
              if (HoldsInterface(v)) {
                s.outs.push_back(MarshalOut(InterfaceOf(v), v.punkVal, outFailure));
                v.punkVal = nullptr;
              } else {
                s.outs.push_back(nullptr);
              }
            }
          }
          break;
        }
        default:
          break;
      }
      s.local.Reset();
      s.locals.clear();
    }
  });
  if (FAILED(rc)) return rc;
  if (!called) return callHr;
  if (errorInfo) SetErrorInfo(0, errorInfo.get());  // the error travels back with the call

  // Caller's side: interfaces coming out.
  HRESULT landed = S_OK;
  auto keep = [&](HRESULT h) {
    if (FAILED(h) && SUCCEEDED(landed)) landed = h;
  };
  for (size_t i = 0; i < n; ++i) {
    const ArgShape& a = method.args[i];
    ArgState& s = st[i];
    switch (a.travel) {
      case Travel::OutItf:
      case Travel::InOutItf:
      case Travel::IidIsOut: {
        void** pp = ArgValue<void**>(args, i);
        if (!pp || !s.pptr) break;
        if (a.travel == Travel::InOutItf && *pp) static_cast<IUnknown*>(*pp)->Release();
        if (s.outs.empty()) {
          *pp = nullptr;
          break;
        }
        keep(Land(s.outs[0], a.travel == Travel::IidIsOut ? s.outIid : a.iid, pp));
        break;
      }
      case Travel::VariantRef: {
        VARIANT* v = ArgValue<VARIANT*>(args, i);
        if (!v || !a.out) break;  // an [in] VARIANT* stays the caller's as it was
        if (s.copied) {
          if (HoldsInterface(*v) && v->punkVal) v->punkVal->Release();
          *v = s.var;
        }
        if (!s.outs.empty()) keep(Land(s.outs[0], InterfaceOf(*v), reinterpret_cast<void**>(&v->punkVal)));
        break;
      }
      case Travel::ItfArray:
      case Travel::VariantArray:
      case Travel::ConnectArray: {
        auto* base = ArgValue<char*>(args, i);
        for (size_t k = 0; k < s.outs.size(); ++k) {
          if (a.travel == Travel::ItfArray) {
            keep(Land(s.outs[k], a.iid, reinterpret_cast<void**>(&reinterpret_cast<IUnknown**>(base)[k])));
          } else if (a.travel == Travel::ConnectArray) {
            keep(Land(s.outs[k], IID_IUnknown, reinterpret_cast<void**>(&reinterpret_cast<CONNECTDATA*>(base)[k].pUnk)));
          } else if (s.outs[k]) {
            VARIANT& v = reinterpret_cast<VARIANT*>(base)[k];
            keep(Land(s.outs[k], InterfaceOf(v), reinterpret_cast<void**>(&v.punkVal)));
          }
        }
        break;
      }
      default:
        break;
    }
  }
  if (SUCCEEDED(callHr) && FAILED(outFailure)) return outFailure;
  return SUCCEEDED(callHr) && FAILED(landed) ? landed : callHr;
}

// The libffi closure behind the proxy's method slots. The result is sign-extended to the full
// return register, so with 64 bits 0x80004005 becomes 0xFFFFFFFF80004005.
void ProxyCallHandler(ffi_cif*, void* ret, void** args, void* method) {
  auto* m = static_cast<const MethodShape*>(method);
  auto* self = *static_cast<InterfaceProxy**>(args[0]);
  HRESULT hr = self->manager->Call(*self->shape, *m, args);
  *static_cast<ffi_arg*>(ret) = static_cast<ffi_arg>(static_cast<ffi_sarg>(hr));
}

HRESULT GetProxy(const std::shared_ptr<Apartment>& clientApt, const std::shared_ptr<Stub>& stub, REFIID iid,
                 void** ppv) {
  *ppv = nullptr;
  RefPtr<ProxyManager> manager;
  {
    std::lock_guard<std::mutex> lock(clientApt->mutex);
    // An apartment that has ended (its proxies let go) takes no new ones.
    if (clientApt->ended) return CO_E_NOTINITIALIZED;
    auto it = clientApt->proxies.find(stub.get());
    if (it != clientApt->proxies.end() && it->second->TryAddRef()) {
      manager = RefPtr<ProxyManager>::Adopt(it->second);
    } else {
      AddStrong(*stub);
      manager = RefPtr<ProxyManager>::Adopt(new ProxyManager(stub, clientApt));
      clientApt->proxies[stub.get()] = manager.get();
    }
  }
  return manager->QueryInterface(iid, ppv);
}

HRESULT StubOfProxy(IUnknown* unk, std::shared_ptr<Stub>* stub) {
  if (!unk) return S_FALSE;
  IUnknown* p = nullptr;
  if (FAILED(unk->QueryInterface(IID_IPlatformProxy, reinterpret_cast<void**>(&p))) || !p) return S_FALSE;
  RefPtr<IUnknown> owned = RefPtr<IUnknown>::Adopt(p);
  auto* manager = static_cast<ProxyManager*>(p);
  if (manager->disconnected()) return CO_E_OBJNOTCONNECTED;
  *stub = manager->stub();
  return S_OK;
}

void DisconnectProxies(Apartment& apt) {
  // Each taken with a reference, so that none goes away meanwhile; one already going lets go of
  // its object itself.
  std::vector<RefPtr<ProxyManager>> live;
  {
    std::lock_guard<std::mutex> lock(apt.mutex);
    for (auto& [stub, manager] : apt.proxies)
      if (manager->TryAddRef()) live.push_back(RefPtr<ProxyManager>::Adopt(manager));
    apt.proxies.clear();
  }
  for (auto& manager : live) manager->Disconnect();
}

}  // namespace platform::com
