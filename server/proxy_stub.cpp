/*
 * Serves marshalling for the interfaces in the TarvikSvn proxy table by handing that table, the
 * class id and one shared factory buffer to the platform's NdrDll helpers. ProxyStubDllMain has to
 * see the process attach first, because registering and unregistering both use the instance handle
 * it stores.
 */
#include "server/proxy_stub.h"

#include <atomic>

#include "TarvikSvn.h"

const CLSID CLSID_RiloProxyStub = {0xA2640906, 0x9AFD, 0x47CF, {0x92, 0xEE, 0x4B, 0xFF, 0xEA, 0x32, 0x8D, 0xE0}};

namespace {
// The proxy/stub class object's state; the platform guards it.
CStdPSFactoryBuffer g_psFactoryBuffer = {nullptr, 0, nullptr};
// Written on DLL_PROCESS_ATTACH, read by registration.
std::atomic<HINSTANCE> g_hProxyDll{nullptr};
}  // namespace

BOOL ProxyStubDllMain(HINSTANCE hInstance, DWORD dwReason) {
  if (dwReason == DLL_PROCESS_ATTACH) g_hProxyDll.store(hInstance, std::memory_order_release);
  return TRUE;
}

HRESULT ProxyStubGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return NdrDllGetClassObject(rclsid, riid, ppv, TarvikSvn_ProxyFileList, &CLSID_RiloProxyStub, &g_psFactoryBuffer);
}

// Must be given the same buffer as NdrDllGetClassObject, since the references handed out are
// counted there.
HRESULT ProxyStubCanUnloadNow() { return NdrDllCanUnloadNow(&g_psFactoryBuffer); }

HRESULT ProxyStubRegister() {
  return NdrDllRegisterProxy(g_hProxyDll.load(std::memory_order_acquire), TarvikSvn_ProxyFileList,
                             &CLSID_RiloProxyStub);
}

HRESULT ProxyStubUnregister() {
  return NdrDllUnregisterProxy(g_hProxyDll.load(std::memory_order_acquire), TarvikSvn_ProxyFileList,
                               &CLSID_RiloProxyStub);
}
