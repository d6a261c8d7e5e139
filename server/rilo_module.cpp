#include "server/rilo_module.h"

#include <atomic>

#include "server/proxy_stub.h"

CriloModule _AtlModule;

namespace {
// Written by DllMain, read by the SASL path set-up from any thread.
std::atomic<HINSTANCE> g_hInstance{nullptr};
}  // namespace

HINSTANCE RiloInstance() { return g_hInstance.load(std::memory_order_acquire); }
void SetRiloInstance(HINSTANCE hInstance) { g_hInstance.store(hInstance, std::memory_order_release); }

HRESULT CriloModule::AddCommonRGSReplacements(IRegistrarBase* pRegistrar) {
  return pRegistrar->AddReplacement(u"APPID", RILO_APPID);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  if (!ProxyStubDllMain(hInstance, dwReason)) return FALSE;
  SetRiloInstance(hInstance);
  // The module object registers itself when it is constructed; without it nothing can be served.
  if (dwReason == DLL_PROCESS_ATTACH && ATL::_pAtlModule != &_AtlModule) return FALSE;
  return _AtlModule.DllMain(dwReason, lpReserved);
}
