// The process's Global Interface Table: table-strong marshal data under a cookie.
#include <platform/com.h>

#include <shared_mutex>
#include <unordered_map>

#include "com/global_interface_table.h"
#include "com/marshal.h"

namespace platform::com {
namespace {

// Maps numeric cookies to marshalled interface packets so that apartments of the process can share
// an interface. Registering marshals the object into a Packet and files it; getting unmarshals
// that packet for the calling apartment and leaves it in place; revoking removes and releases it.
// The mutex guards just the map and the counter, and marshalling, unmarshalling and releasing
// happen outside it.
class GlobalInterfaceTable final : public IGlobalInterfaceTable {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IGlobalInterfaceTable) {
      *ppv = static_cast<IGlobalInterfaceTable*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // One table lives as long as the process: counting is not needed.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  // Neither count is ever 0, so a caller never sees the table as gone.
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) override {
    if (!pdwCookie) return E_INVALIDARG;
    *pdwCookie = 0;
    if (!pUnk) return E_INVALIDARG;
    auto packet = std::make_shared<Packet>();
    // Marshals before locking, since this calls into the object. Table-strong data holds the
    // object until the cookie is revoked.
    HRESULT hr = packet->Marshal(riid, pUnk, MSHLFLAGS_TABLESTRONG);
    if (FAILED(hr)) return hr;
    std::unique_lock<std::shared_mutex> lock(mutex_);
    DWORD cookie;
    do {
      // Cookies start at 0x100. After the counter wraps, 0 and cookies still in use are skipped.
      cookie = next_++;
    } while (cookie == 0 || entries_.count(cookie));
    entries_.emplace(cookie, std::move(packet));
    *pdwCookie = cookie;
    return S_OK;
  }

  STDMETHODIMP RevokeInterfaceFromGlobal(DWORD dwCookie) override {
    std::shared_ptr<Packet> packet;
    {
      std::unique_lock<std::shared_mutex> lock(mutex_);
      auto it = entries_.find(dwCookie);
      if (it == entries_.end()) return E_INVALIDARG;
      packet = std::move(it->second);
      entries_.erase(it);
    }
    packet->Release();  // outside the lock: letting go may call into the object's apartment
    return S_OK;
  }

  STDMETHODIMP GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    std::shared_ptr<Packet> packet;
    {
      std::shared_lock<std::shared_mutex> lock(mutex_);
      auto it = entries_.find(dwCookie);
      if (it == entries_.end()) return E_INVALIDARG;
      // Copies the shared pointer, so the Packet itself survives a revoke that runs once the lock
      // is dropped.
      packet = it->second;
    }
    // Passing false for consume keeps the packet usable for later calls.
    return packet->Unmarshal(riid, ppv, false);
  }

 private:
  std::shared_mutex mutex_;
  std::unordered_map<DWORD, std::shared_ptr<Packet>> entries_;  // mutex_
  DWORD next_ = 0x100;                                           // mutex_
};

}  // namespace

IGlobalInterfaceTable* TheGlobalInterfaceTable() {
  static GlobalInterfaceTable* table = new GlobalInterfaceTable;  // never destroyed: used until exit
  return table;
}

}  // namespace platform::com
