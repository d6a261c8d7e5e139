// Standard marshalling inside the process, and the Co*Marshal* functions over streams.
#include "com/marshal.h"

#include <platform/sync.h>

#include <atomic>
#include <cstring>
#include <unordered_map>

#include "com/ref_counted.h"

namespace platform::com {
namespace {

// Marshal data in a stream names its packet by a number from this table, so that bad data can
// never be taken for a pointer.
struct PacketTable {
  std::mutex mutex;
  std::unordered_map<uint64_t, std::shared_ptr<Packet>> packets;  // mutex
  uint64_t next = 1;                                               // mutex
};
PacketTable& Packets() {
  static PacketTable* t = new PacketTable;  // never destroyed: marshal data may be released at exit
  return *t;
}

constexpr uint32_t kMagic = 0x4d4f4350;  // "PCOM"

// Data marshalled for one unmarshal (not kept in a table).
bool IsNormal(DWORD flags) { return (flags & (MSHLFLAGS_TABLESTRONG | MSHLFLAGS_TABLEWEAK)) == 0; }

// Takes the object's hold out of a stub that nothing holds any more.
void Disconnect(Stub& stub, RefPtr<IUnknown>& identity, std::vector<std::pair<IID, RefPtr<IUnknown>>>& ifaces) {
  stub.connected = false;
  identity = std::move(stub.identity);
  ifaces.swap(stub.ifaces);
}

void ForgetStub(const std::shared_ptr<Stub>& stub) {
  if (auto apt = stub->apt.lock()) {
    std::lock_guard<std::mutex> lock(apt->mutex);
    auto it = apt->stubs.find(stub->key);
    if (it != apt->stubs.end() && it->second == stub) apt->stubs.erase(it);
  }
}

// The stub of `identity` in the calling thread's apartment, made when needed, with one strong hold.
HRESULT StubFor(const std::shared_ptr<Apartment>& apt, IUnknown* identity, std::shared_ptr<Stub>& out) {
  std::lock_guard<std::mutex> lock(apt->mutex);
  auto& slot = apt->stubs[identity];
  if (slot) {
    std::lock_guard<std::mutex> sl(slot->mutex);
    if (slot->connected) {
      ++slot->strong;
      out = slot;
      return S_OK;
    }
  }
  auto stub = std::make_shared<Stub>();
  stub->apt = apt;
  stub->key = identity;
  stub->identity = RefPtr<IUnknown>(identity);
  stub->strong = 1;
  slot = stub;
  out = std::move(stub);
  return S_OK;
}

}  // namespace

void AddStrong(Stub& stub) {
  std::lock_guard<std::mutex> lock(stub.mutex);
  ++stub.strong;
}

void ReleaseStrong(const std::shared_ptr<Stub>& stub) {
  RefPtr<IUnknown> identity;
  std::vector<std::pair<IID, RefPtr<IUnknown>>> ifaces;
  {
    std::lock_guard<std::mutex> lock(stub->mutex);
    if (--stub->strong > 0 || !stub->connected) return;
    Disconnect(*stub, identity, ifaces);
  }
  ForgetStub(stub);
  auto apt = stub->apt.lock();
  if (apt && !IsInApartment(*apt)) {
    // The object's references go on its own thread; when that apartment has ended they were
    // already let go there.
    RunInApartment(apt, [&] {
      ifaces.clear();
      identity.Reset();
    });
  }
  ifaces.clear();
  identity.Reset();
}

HRESULT StubInterface(Stub& stub, REFIID iid, IUnknown** out) {
  std::lock_guard<std::mutex> lock(stub.mutex);
  if (!stub.connected) return RPC_E_DISCONNECTED;
  for (auto& [id, p] : stub.ifaces) {
    if (id == iid) {
      *out = p.get();
      return S_OK;
    }
  }
  RefPtr<IUnknown> p;
  HRESULT hr = stub.identity->QueryInterface(iid, p.ReceiveVoid());
  if (FAILED(hr)) return hr;
  *out = p.get();
  stub.ifaces.emplace_back(iid, std::move(p));
  return S_OK;
}

bool StubHasInterface(Stub& stub, REFIID iid) {
  std::lock_guard<std::mutex> lock(stub.mutex);
  if (!stub.connected) return false;
  for (auto& entry : stub.ifaces)
    if (entry.first == iid) return true;
  return false;
}

void DisconnectApartment(Apartment& apt) {
  std::unordered_map<IUnknown*, std::shared_ptr<Stub>> stubs;
  {
    std::lock_guard<std::mutex> lock(apt.mutex);
    stubs.swap(apt.stubs);
  }
  for (auto& [key, stub] : stubs) {
    RefPtr<IUnknown> identity;
    std::vector<std::pair<IID, RefPtr<IUnknown>>> ifaces;
    {
      std::lock_guard<std::mutex> lock(stub->mutex);
      if (stub->connected) Disconnect(*stub, identity, ifaces);
    }
  }
}

// ---- packets ----

HRESULT Packet::Marshal(REFIID iid, IUnknown* unk, DWORD mshlflags) {
  Release();
  if (!unk) return E_INVALIDARG;
  auto apt = CurrentApartment();
  if (!apt) return CO_E_NOTINITIALIZED;
  flags_ = mshlflags;
  iid_ = iid;
  const bool weak = (mshlflags & MSHLFLAGS_TABLEWEAK) != 0;

  // A proxy marshals the object it reaches, not itself.
  std::shared_ptr<Stub> stub;
  if (HRESULT proxy = StubOfProxy(unk, &stub); proxy != S_FALSE) {
    if (FAILED(proxy)) return proxy;
    if (!weak) AddStrong(*stub);
    holdsStrong_ = !weak;
    stub_ = std::move(stub);
    kind_ = Kind::Standard;
    return S_OK;
  }

  RefPtr<IMarshal> custom;
  if (SUCCEEDED(unk->QueryInterface(IID_IMarshal, custom.ReceiveVoid())) && custom) {
    CLSID clsid = {};
    HRESULT hr = custom->GetUnmarshalClass(iid, unk, MSHCTX_INPROC, nullptr, mshlflags, &clsid);
    if (FAILED(hr)) return hr;
    if (clsid == CLSID_InProcFreeMarshaler) {
      RefPtr<IUnknown> p;
      hr = unk->QueryInterface(iid, p.ReceiveVoid());
      if (FAILED(hr)) return hr;
      direct_ = std::move(p);
      kind_ = Kind::Direct;
      if (weak) direct_.Reset();  // a weak entry of a free-threaded object cannot be kept safely
      return weak ? E_INVALIDARG : S_OK;
    }
    if (clsid != CLSID_StdMarshal) {
      RefPtr<IStream> stm;
      hr = CreateStreamOnHGlobal(nullptr, TRUE, stm.Receive());
      if (FAILED(hr)) return hr;
      hr = custom->MarshalInterface(stm.get(), iid, unk, MSHCTX_INPROC, nullptr, mshlflags);
      if (FAILED(hr)) return hr;
      STATSTG st{};
      stm->Stat(&st, STATFLAG_NONAME);
      customData_.resize(static_cast<size_t>(st.cbSize.QuadPart));
      LARGE_INTEGER zero{};
      stm->Seek(zero, STREAM_SEEK_SET, nullptr);
      ULONG read = 0;
      stm->Read(customData_.data(), static_cast<ULONG>(customData_.size()), &read);
      customClsid_ = clsid;
      kind_ = Kind::Custom;
      return S_OK;
    }
  }

  return MarshalStandard(iid, unk, mshlflags);
}

HRESULT Packet::Unmarshal(REFIID iid, void** ppv, bool consume) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  HRESULT hr = E_UNEXPECTED;
  switch (kind_) {
    case Kind::Empty:
      return E_UNEXPECTED;
    case Kind::Direct:
      if (!direct_) return CO_E_OBJNOTCONNECTED;
      hr = direct_->QueryInterface(iid, ppv);
      break;
    case Kind::Custom: {
      RefPtr<IMarshal> unmarshaler;
      hr = CoCreateInstance(customClsid_, nullptr, CLSCTX_INPROC_SERVER, IID_IMarshal, unmarshaler.ReceiveVoid());
      if (FAILED(hr)) return hr;
      RefPtr<IStream> stm;
      hr = CreateStreamOnHGlobal(nullptr, TRUE, stm.Receive());
      if (FAILED(hr)) return hr;
      stm->Write(customData_.data(), static_cast<ULONG>(customData_.size()), nullptr);
      LARGE_INTEGER zero{};
      stm->Seek(zero, STREAM_SEEK_SET, nullptr);
      hr = unmarshaler->UnmarshalInterface(stm.get(), iid, ppv);
      if (consume) {
        customData_.clear();
        kind_ = Kind::Empty;
      }
      return hr;
    }
    case Kind::Standard: {
      auto apt = CurrentApartment();
      if (!apt) return CO_E_NOTINITIALIZED;
      auto home = stub_->apt.lock();
      if (!home || home->ended) return CO_E_OBJNOTCONNECTED;
      if (home == apt) {
        RefPtr<IUnknown> identity;
        {
          std::lock_guard<std::mutex> lock(stub_->mutex);
          if (!stub_->connected) return CO_E_OBJNOTCONNECTED;
          identity = stub_->identity;
        }
        hr = identity->QueryInterface(iid, ppv);
      } else {
        {
          std::lock_guard<std::mutex> lock(stub_->mutex);
          if (!stub_->connected) return CO_E_OBJNOTCONNECTED;
        }
        hr = GetProxy(apt, stub_, iid, ppv);
      }
      break;
    }
  }
  if (consume) Release();
  return hr;
}

void Packet::Release() {
  direct_.Reset();
  if (stub_) {
    auto stub = std::move(stub_);
    if (holdsStrong_) ReleaseStrong(stub);
  }
  holdsStrong_ = false;
  customData_.clear();
  kind_ = Kind::Empty;
}

namespace {

// Standard marshalling as an IMarshal: what CoGetStandardMarshal hands out and what reads
// CLSID_StdMarshal data.
class StdMarshaler final : public RefCounted<IMarshal, &IID_IMarshal> {
 public:
  STDMETHODIMP GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID* pCid) override {
    if (!pCid) return E_POINTER;
    *pCid = CLSID_StdMarshal;
    return S_OK;
  }
  STDMETHODIMP GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD* pSize) override {
    if (!pSize) return E_POINTER;
    *pSize = sizeof(uint64_t);
    return S_OK;
  }
  STDMETHODIMP MarshalInterface(IStream* pStm, REFIID riid, void* pv, DWORD, void*, DWORD mshlflags) override {
    if (!pStm || !pv) return E_INVALIDARG;
    auto packet = std::make_shared<Packet>();
    HRESULT hr = packet->MarshalStandard(riid, static_cast<IUnknown*>(pv), mshlflags);
    if (FAILED(hr)) return hr;
    uint64_t token;
    {
      std::lock_guard<std::mutex> lock(Packets().mutex);
      token = Packets().next++;
      Packets().packets.emplace(token, packet);
    }
    hr = pStm->Write(&token, sizeof token, nullptr);
    if (FAILED(hr)) {
      std::lock_guard<std::mutex> lock(Packets().mutex);
      Packets().packets.erase(token);
    }
    return hr;
  }
  STDMETHODIMP UnmarshalInterface(IStream* pStm, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::shared_ptr<Packet> packet = ReadPacket(pStm, false);
    if (!packet) return RPC_E_INVALID_DATA;
    return packet->Unmarshal(riid, ppv, IsNormal(packet->flags()));
  }
  STDMETHODIMP ReleaseMarshalData(IStream* pStm) override {
    std::shared_ptr<Packet> packet = ReadPacket(pStm, true);
    if (!packet) return RPC_E_INVALID_DATA;
    packet->Release();
    return S_OK;
  }
  STDMETHODIMP DisconnectObject(DWORD) override { return S_OK; }

 private:
  // The packet named by the stream's token; it leaves the table when `release` is set or its data
  // is used up by one unmarshalling (MSHLFLAGS_NORMAL). Null for a bad token.
  static std::shared_ptr<Packet> ReadPacket(IStream* pStm, bool release) {
    uint64_t token = 0;
    ULONG read = 0;
    if (!pStm || FAILED(pStm->Read(&token, sizeof token, &read)) || read != sizeof token) return nullptr;
    std::lock_guard<std::mutex> lock(Packets().mutex);
    auto it = Packets().packets.find(token);
    if (it == Packets().packets.end()) return nullptr;
    std::shared_ptr<Packet> packet = it->second;
    if (release || IsNormal(packet->flags())) Packets().packets.erase(it);
    return packet;
  }
};

struct Header {
  uint32_t magic;
  uint32_t reserved;
  CLSID clsid;
};

HRESULT ReadHeader(IStream* stm, Header& h) {
  ULONG read = 0;
  HRESULT hr = stm->Read(&h, sizeof h, &read);
  if (FAILED(hr)) return hr;
  if (read != sizeof h || h.magic != kMagic) return RPC_E_INVALID_DATA;
  return S_OK;
}

}  // namespace

HRESULT Packet::MarshalStandard(REFIID iid, IUnknown* unk, DWORD mshlflags) {
  Release();
  auto apt = CurrentApartment();
  if (!apt) return CO_E_NOTINITIALIZED;
  flags_ = mshlflags;
  iid_ = iid;
  const bool weak = (mshlflags & MSHLFLAGS_TABLEWEAK) != 0;
  std::shared_ptr<Stub> stub;
  HRESULT proxy = StubOfProxy(unk, &stub);
  if (FAILED(proxy)) return proxy;
  if (proxy == S_OK) {
    if (!weak) AddStrong(*stub);
  } else {
    RefPtr<IUnknown> check;
    HRESULT hr = unk->QueryInterface(iid, check.ReceiveVoid());
    if (FAILED(hr)) return hr;
    RefPtr<IUnknown> identity;
    hr = unk->QueryInterface(IID_IUnknown, identity.ReceiveVoid());
    if (FAILED(hr)) return hr;
    StubFor(apt, identity.get(), stub);
    if (weak) ReleaseStrong(stub);
  }
  holdsStrong_ = !weak;
  stub_ = std::move(stub);
  kind_ = Kind::Standard;
  return S_OK;
}

}  // namespace platform::com

using namespace platform::com;
using platform::RefPtr;

HRESULT STDAPICALLTYPE CoGetStandardMarshal(REFIID riid, LPUNKNOWN pUnk, DWORD, LPVOID, DWORD, LPMARSHAL* ppMarshal) {
  if (!ppMarshal) return E_INVALIDARG;
  *ppMarshal = new StdMarshaler;
  return S_OK;
}

HRESULT STDAPICALLTYPE CoGetMarshalSizeMax(ULONG* pulSize, REFIID riid, LPUNKNOWN pUnk, DWORD dwDestContext,
                                           LPVOID pvDestContext, DWORD mshlflags) {
  if (!pulSize) return E_INVALIDARG;
  *pulSize = 0;
  if (!pUnk) return E_INVALIDARG;
  DWORD body = sizeof(uint64_t);
  RefPtr<IMarshal> custom;
  if (SUCCEEDED(pUnk->QueryInterface(IID_IMarshal, custom.ReceiveVoid())) && custom) {
    HRESULT hr = custom->GetMarshalSizeMax(riid, pUnk, dwDestContext, pvDestContext, mshlflags, &body);
    if (FAILED(hr)) return hr;
  }
  *pulSize = sizeof(Header) + body;
  return S_OK;
}

HRESULT STDAPICALLTYPE CoMarshalInterface(LPSTREAM pStm, REFIID riid, LPUNKNOWN pUnk, DWORD dwDestContext,
                                          LPVOID pvDestContext, DWORD mshlflags) {
  if (!pStm || !pUnk) return E_INVALIDARG;
  if (mshlflags & ~(MSHLFLAGS_TABLESTRONG | MSHLFLAGS_TABLEWEAK | MSHLFLAGS_NOPING)) return E_INVALIDARG;
  if (!CurrentApartment()) return CO_E_NOTINITIALIZED;
  RefPtr<IMarshal> marshaler;
  std::shared_ptr<Stub> stub;
  if (StubOfProxy(pUnk, &stub) != S_FALSE || FAILED(pUnk->QueryInterface(IID_IMarshal, marshaler.ReceiveVoid())) ||
      !marshaler) {
    marshaler = RefPtr<IMarshal>::Adopt(new StdMarshaler);
  }
  Header h{kMagic, 0, {}};
  HRESULT hr = marshaler->GetUnmarshalClass(riid, pUnk, dwDestContext, pvDestContext, mshlflags, &h.clsid);
  if (FAILED(hr)) return hr;
  hr = pStm->Write(&h, sizeof h, nullptr);
  if (FAILED(hr)) return hr;
  return marshaler->MarshalInterface(pStm, riid, pUnk, dwDestContext, pvDestContext, mshlflags);
}

HRESULT STDAPICALLTYPE CoUnmarshalInterface(LPSTREAM pStm, REFIID riid, LPVOID* ppv) {
  if (!pStm || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!CurrentApartment()) return CO_E_NOTINITIALIZED;
  Header h{};
  HRESULT hr = ReadHeader(pStm, h);
  if (FAILED(hr)) return hr;
  if (h.clsid == CLSID_StdMarshal) return StdMarshaler().UnmarshalInterface(pStm, riid, ppv);
  if (h.clsid == CLSID_InProcFreeMarshaler) return FtmUnmarshal(pStm, riid, ppv);
  RefPtr<IMarshal> unmarshaler;
  hr = CoCreateInstance(h.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMarshal, unmarshaler.ReceiveVoid());
  if (FAILED(hr)) return hr;
  return unmarshaler->UnmarshalInterface(pStm, riid, ppv);
}

HRESULT STDAPICALLTYPE CoReleaseMarshalData(LPSTREAM pStm) {
  if (!pStm) return E_INVALIDARG;
  Header h{};
  HRESULT hr = ReadHeader(pStm, h);
  if (FAILED(hr)) return hr;
  if (h.clsid == CLSID_StdMarshal) return StdMarshaler().ReleaseMarshalData(pStm);
  if (h.clsid == CLSID_InProcFreeMarshaler) return FtmReleaseMarshalData(pStm);
  RefPtr<IMarshal> unmarshaler;
  hr = CoCreateInstance(h.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMarshal, unmarshaler.ReceiveVoid());
  if (FAILED(hr)) return hr;
  return unmarshaler->ReleaseMarshalData(pStm);
}

HRESULT STDAPICALLTYPE CoMarshalInterThreadInterfaceInStream(REFIID riid, LPUNKNOWN pUnk, LPSTREAM* ppStm) {
  if (!ppStm) return E_INVALIDARG;
  *ppStm = nullptr;
  if (!pUnk) return E_INVALIDARG;
  RefPtr<IStream> stm;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stm.Receive());
  if (FAILED(hr)) return hr;
  hr = CoMarshalInterface(stm.get(), riid, pUnk, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL);
  if (FAILED(hr)) return hr;
  LARGE_INTEGER zero{};
  stm->Seek(zero, STREAM_SEEK_SET, nullptr);
  *ppStm = stm.Detach();
  return S_OK;
}

HRESULT STDAPICALLTYPE CoGetInterfaceAndReleaseStream(LPSTREAM pStm, REFIID iid, LPVOID* ppv) {
  if (!pStm || !ppv) {
    if (ppv) *ppv = nullptr;
    return E_INVALIDARG;
  }
  RefPtr<IStream> stm = RefPtr<IStream>::Adopt(pStm);
  HRESULT hr = CoUnmarshalInterface(stm.get(), iid, ppv);
  return hr;
}

HRESULT STDAPICALLTYPE CoDisconnectObject(LPUNKNOWN pUnk, DWORD) {
  if (!pUnk) return E_INVALIDARG;
  RefPtr<IMarshal> custom;
  if (SUCCEEDED(pUnk->QueryInterface(IID_IMarshal, custom.ReceiveVoid())) && custom) return custom->DisconnectObject(0);
  auto apt = CurrentApartment();
  if (!apt) return CO_E_NOTINITIALIZED;
  RefPtr<IUnknown> identity;
  if (FAILED(pUnk->QueryInterface(IID_IUnknown, identity.ReceiveVoid()))) return E_INVALIDARG;
  std::shared_ptr<Stub> stub;
  {
    std::lock_guard<std::mutex> lock(apt->mutex);
    auto it = apt->stubs.find(identity.get());
    if (it == apt->stubs.end()) return S_OK;
    stub = std::move(it->second);
    apt->stubs.erase(it);
  }
  RefPtr<IUnknown> held;
  std::vector<std::pair<IID, RefPtr<IUnknown>>> ifaces;
  std::lock_guard<std::mutex> lock(stub->mutex);
  if (stub->connected) {
    stub->connected = false;
    held = std::move(stub->identity);
    ifaces.swap(stub->ifaces);
  }
  return S_OK;
}

HRESULT STDAPICALLTYPE CoLockObjectExternal(LPUNKNOWN pUnk, BOOL fLock, BOOL fLastUnlockReleases) {
  if (!pUnk) return E_INVALIDARG;
  auto apt = CurrentApartment();
  if (!apt) return CO_E_NOTINITIALIZED;
  RefPtr<IUnknown> identity;
  if (FAILED(pUnk->QueryInterface(IID_IUnknown, identity.ReceiveVoid()))) return E_INVALIDARG;
  if (fLock) {
    std::shared_ptr<Stub> stub;
    return StubFor(apt, identity.get(), stub);  // the lock is one strong hold on the stub
  }
  std::shared_ptr<Stub> stub;
  {
    std::lock_guard<std::mutex> lock(apt->mutex);
    auto it = apt->stubs.find(identity.get());
    if (it == apt->stubs.end()) return S_OK;
    stub = it->second;
  }
  ReleaseStrong(stub);
  return S_OK;
}
