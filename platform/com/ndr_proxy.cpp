// The proxy/stub entry points of modules: their class object carries the module's proxy table,
// from which the runtime builds proxies.
#include <platform/com.h>
#include <platform/guid.h>
#include <platform/registry.h>
#include <platform/rpcproxy.h>
#include <platform/sync.h>

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "base/ref_ptr.h"
#include "com/ndr_private.h"
#include "com/registry_access.h"
#include "typelib/interface_description.h"

namespace platform::com {
namespace {

// {6F1C3A52-0D7E-4B8A-9C21-5E4B7A3D9F10}: the runtime's private question to a proxy/stub class object.
constexpr IID IID_IPlatformProxyFiles = {0x6F1C3A52, 0x0D7E, 0x4B8A, {0x9C, 0x21, 0x5E, 0x4B, 0x7A, 0x3D, 0x9F, 0x10}};

struct IPlatformProxyFiles : IUnknown {
  virtual const ProxyFileInfo* const* STDMETHODCALLTYPE ProxyFiles() = 0;
};

// One per module buffer; its references count as the module's outstanding proxy/stub uses.
class PSFactory final : public IPlatformProxyFiles {
 public:
  explicit PSFactory(CStdPSFactoryBuffer* buffer) : buffer_(buffer) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPlatformProxyFiles) {
      *ppv = static_cast<IPlatformProxyFiles*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&buffer_->RefCount)); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&buffer_->RefCount)); }
  const ProxyFileInfo* const* STDMETHODCALLTYPE ProxyFiles() override { return buffer_->pProxyFileList; }

 private:
  CStdPSFactoryBuffer* buffer_;  // read-only after construction; the module's static state
};

struct Factories {
  std::mutex mutex;
  std::unordered_map<CStdPSFactoryBuffer*, std::unique_ptr<PSFactory>> byBuffer;  // mutex
};
Factories& TheFactories() {
  static Factories* f = new Factories;  // never destroyed: modules may call in during exit
  return *f;
}

CLSID EffectiveClsid(const ProxyFileInfo** list, const CLSID* pclsid) {
  if (pclsid) return *pclsid;
  if (list && list[0] && list[0]->TableSize) return *list[0]->pIIDs[0];
  return GUID_NULL;
}

std::string ModulePath(const void* inside) {
  Dl_info info{};
  if (dladdr(inside, &info) && info.dli_fname) return info.dli_fname;
  return {};
}

}  // namespace

const ProxyFileInfo* const* ProxyFileListOf(IUnknown* classObject) {
  RefPtr<IPlatformProxyFiles> files;
  if (FAILED(classObject->QueryInterface(IID_IPlatformProxyFiles, files.ReceiveVoid())) || !files) return nullptr;
  return files->ProxyFiles();
}

}  // namespace platform::com

using namespace platform::com;
using platform::RefPtr;

HRESULT STDAPICALLTYPE NdrDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv,
                                            const ProxyFileInfo** pProxyFileList, const CLSID* pclsid,
                                            CStdPSFactoryBuffer* pPSFactoryBuffer) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!pProxyFileList || !pPSFactoryBuffer) return E_INVALIDARG;
  if (rclsid != EffectiveClsid(pProxyFileList, pclsid)) return CLASS_E_CLASSNOTAVAILABLE;
  PSFactory* factory;
  {
    auto& all = TheFactories();
    std::lock_guard<std::mutex> lock(all.mutex);
    auto& slot = all.byBuffer[pPSFactoryBuffer];
    if (!slot) slot = std::make_unique<PSFactory>(pPSFactoryBuffer);
    // Written only when they change (a module loaded again starts with a zeroed buffer): factories
    // already handed out read them without the lock.
    if (pPSFactoryBuffer->pProxyFileList != pProxyFileList) pPSFactoryBuffer->pProxyFileList = pProxyFileList;
    if (pPSFactoryBuffer->impl != slot.get()) pPSFactoryBuffer->impl = slot.get();
    factory = slot.get();
  }
  return factory->QueryInterface(riid, ppv);
}

HRESULT STDAPICALLTYPE NdrDllCanUnloadNow(CStdPSFactoryBuffer* pPSFactoryBuffer) {
  if (!pPSFactoryBuffer) return E_INVALIDARG;
  return __atomic_load_n(&pPSFactoryBuffer->RefCount, __ATOMIC_SEQ_CST) == 0 ? S_OK : S_FALSE;
}

HRESULT STDAPICALLTYPE NdrDllRegisterProxy(HMODULE hDll, const ProxyFileInfo** pProxyFileList, const CLSID* pclsid) {
  if (!pProxyFileList) return E_INVALIDARG;
  const CLSID clsid = EffectiveClsid(pProxyFileList, pclsid);
  const std::u16string clsidText = GuidString(clsid);
  const std::string path = ModulePath(pProxyFileList);
  if (path.empty()) return E_FAIL;
  for (const ProxyFileInfo* const* f = pProxyFileList; *f; ++f) {
    const ProxyFileInfo* file = *f;
    platform::tlb::TypeLib lib;
    bool haveLib = SUCCEEDED(platform::tlb::Deserialize(file->pMetadata, file->cbMetadata, lib));
    for (unsigned short i = 0; i < file->TableSize; ++i) {
      const std::u16string key = u"Interface\\" + GuidString(*file->pIIDs[i]);
      HRESULT hr = WriteClassesString(key, nullptr, FromUtf8(file->pNames[i] ? file->pNames[i] : ""));
      if (SUCCEEDED(hr)) hr = WriteClassesString(key + u"\\ProxyStubClsid32", nullptr, clsidText);
      platform::typelib::InterfaceDescription desc;
      if (SUCCEEDED(hr) && haveLib && SUCCEEDED(platform::typelib::DescribeInterface(lib, *file->pIIDs[i], desc)))
        hr = WriteClassesString(key + u"\\NumMethods", nullptr, FromUtf8(std::to_string(desc.slotCount)));
      if (FAILED(hr)) return hr;
    }
  }
  const std::u16string clsKey = u"CLSID\\" + clsidText;
  HRESULT hr = WriteClassesString(clsKey, nullptr, u"PSFactoryBuffer");
  if (SUCCEEDED(hr)) hr = WriteClassesString(clsKey + u"\\InprocServer32", nullptr, FromUtf8(path));
  if (SUCCEEDED(hr)) hr = WriteClassesString(clsKey + u"\\InprocServer32", u"ThreadingModel", u"Both");
  return hr;
}

HRESULT STDAPICALLTYPE NdrDllUnregisterProxy(HMODULE hDll, const ProxyFileInfo** pProxyFileList, const CLSID* pclsid) {
  if (!pProxyFileList) return E_INVALIDARG;
  for (const ProxyFileInfo* const* f = pProxyFileList; *f; ++f) {
    for (unsigned short i = 0; i < (*f)->TableSize; ++i) {
      HRESULT hr = DeleteClassesTree(u"Interface\\" + GuidString(*(*f)->pIIDs[i]));
      if (FAILED(hr)) return hr;
    }
  }
  return DeleteClassesTree(u"CLSID\\" + GuidString(EffectiveClsid(pProxyFileList, pclsid)));
}
