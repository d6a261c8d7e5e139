// The five entry points of the module; server/rilo.map exports these and nothing else.
#include "server/proxy_stub.h"
#include "server/rilo_module.h"

STDAPI DllCanUnloadNow(void) {
  HRESULT hr = ProxyStubCanUnloadNow();
  if (hr != S_OK) return hr;
  return _AtlModule.DllCanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  HRESULT hr = ProxyStubGetClassObject(rclsid, riid, ppv);
  if (hr == S_OK) return hr;
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer(void) {
  HRESULT hr = _AtlModule.DllRegisterServer();
  if (FAILED(hr)) return hr;
  // After the type library, so the proxy/stub is what marshals the dual interfaces too.
  return ProxyStubRegister();
}

STDAPI DllUnregisterServer(void) {
  HRESULT hr = _AtlModule.DllUnregisterServer();
  if (FAILED(hr)) return hr;
  // Writing the proxy registration first makes its removal complete whatever was left before.
  hr = ProxyStubRegister();
  if (FAILED(hr)) return hr;
  return ProxyStubUnregister();
}

EXTERN_C PLATFORM_API int __test(void) { return 0; }
