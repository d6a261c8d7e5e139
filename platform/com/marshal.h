// Marshalling inside the process: stubs of exported objects and packets of marshalled interfaces.
#pragma once

#include <platform/com.h>

#include <memory>
#include <mutex>
#include <vector>

#include "com/apartment.h"
#include "base/ref_ptr.h"

namespace platform::com {

// An object of an apartment reached from other apartments. While anything holds it strongly (a
// proxy, marshal data), the stub owns one reference on the object and one per interface that
// proxies call; they are let go on the apartment's thread when the last holder goes or the
// apartment ends.
struct Stub {
  std::weak_ptr<Apartment> apt;  // read-only after construction
  IUnknown* key = nullptr;       // read-only: the object's identity, the key in apt->stubs

  std::mutex mutex;
  bool connected = true;                                  // mutex
  RefPtr<IUnknown> identity;                              // mutex
  std::vector<std::pair<IID, RefPtr<IUnknown>>> ifaces;   // mutex
  LONG strong = 0;                                        // mutex
};

void AddStrong(Stub& stub);
// Drops one strong hold; the last one disconnects the stub (on its apartment's thread).
void ReleaseStrong(const std::shared_ptr<Stub>& stub);
// The object's interface `iid`, held by the stub; call in the stub's apartment. Borrowed: valid
// while the stub stays connected.
HRESULT StubInterface(Stub& stub, REFIID iid, IUnknown** out);
// Whether the stub already holds `iid` (then no call into its apartment is needed); any thread.
bool StubHasInterface(Stub& stub, REFIID iid);

// One marshalled interface pointer.
class Packet {
 public:
  enum class Kind { Empty, Direct, Standard, Custom };
  Packet() = default;
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;
  ~Packet() { Release(); }

  // Marshals `unk` (of the calling thread's apartment) for `iid`.
  HRESULT Marshal(REFIID iid, IUnknown* unk, DWORD mshlflags);
  // The same, always through a stub (a custom or free-threaded marshaler is not asked).
  HRESULT MarshalStandard(REFIID iid, IUnknown* unk, DWORD mshlflags);
  // The interface, valid in the calling thread's apartment. With consume the data's own hold goes
  // with it (MSHLFLAGS_NORMAL); otherwise the packet stays usable (table marshalling).
  HRESULT Unmarshal(REFIID iid, void** ppv, bool consume);
  // Lets go of what the data holds (CoReleaseMarshalData).
  void Release();

  DWORD flags() const { return flags_; }

 private:
  Kind kind_ = Kind::Empty;
  DWORD flags_ = 0;
  IID iid_ = {};
  RefPtr<IUnknown> direct_;      // Direct: the object itself, one reference (none for TABLEWEAK)
  std::shared_ptr<Stub> stub_;   // Standard
  bool holdsStrong_ = false;     // Standard: the data holds the stub strongly
  CLSID customClsid_ = {};       // Custom: the unmarshaler and its data
  std::vector<uint8_t> customData_;
};

// Proxies (proxy.cpp).
HRESULT GetProxy(const std::shared_ptr<Apartment>& clientApt, const std::shared_ptr<Stub>& stub, REFIID iid,
                 void** ppv);
// The stub behind `unk` when it is one of the runtime's proxies (S_OK); S_FALSE for anything else,
// CO_E_OBJNOTCONNECTED for a proxy whose apartment has ended.
HRESULT StubOfProxy(IUnknown* unk, std::shared_ptr<Stub>* stub);

// The free-threaded marshaler's data: the raw pointer and the flags (free_threaded_marshaler.cpp).
HRESULT FtmUnmarshal(IStream* stm, REFIID riid, void** ppv);
HRESULT FtmReleaseMarshalData(IStream* stm);
// The runtime's own class object of CLSID_InProcFreeMarshaler; not reference counted.
IClassFactory* FreeThreadedMarshalerClassObject();

}  // namespace platform::com
