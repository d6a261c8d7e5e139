// The merged proxy/stub: the interfaces' marshalling, served from this module's proxy table.
#pragma once

#include <platform.h>

// The class id of the proxy/stub class object: the IID of the first interface of the proxy table.
extern const CLSID CLSID_RiloProxyStub;

// Records the instance handle for the proxy registration; always TRUE.
BOOL ProxyStubDllMain(HINSTANCE hInstance, DWORD dwReason);

HRESULT ProxyStubGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
HRESULT ProxyStubCanUnloadNow();
HRESULT ProxyStubRegister();
HRESULT ProxyStubUnregister();
