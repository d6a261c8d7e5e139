// Proxy/stub entry points over a module's proxy table.
//
// The interface-definition compiler writes, for a module, one ProxyFileInfo per input file: the
// binary type-library description (the form of platform::tlb::Serialize) of every `object`
// interface the file defines, and the list of their IIDs and names. A module hands the list of its
// files to these entry points from its own exports, as a MIDL-generated dlldata does.
#pragma once
#include "base.h"

typedef struct tagProxyFileInfo {
  const unsigned char* pMetadata;  // serialized interface descriptions
  size_t cbMetadata;
  const IID* const* pIIDs;         // the marshalled interfaces, TableSize of them
  const char* const* pNames;       // their names, in the same order
  unsigned short TableSize;
} ProxyFileInfo, ExtendedProxyFileInfo;

// The module's proxy/stub class object state; zero-initialised by the module.
typedef struct tagCStdPSFactoryBuffer {
  void* impl;      // the class object, made on first use
  LONG RefCount;   // outstanding proxies and stubs, for NdrDllCanUnloadNow
  const ProxyFileInfo** pProxyFileList;
} CStdPSFactoryBuffer;

// Hands out the proxy/stub class object when rclsid is pclsid (or, with pclsid NULL, the IID of the
// first interface of the list); CLASS_E_CLASSNOTAVAILABLE otherwise.
STDAPI NdrDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv, const ProxyFileInfo** pProxyFileList,
                            const CLSID* pclsid, CStdPSFactoryBuffer* pPSFactoryBuffer);
// S_OK when no proxy or stub made by the factory lives.
STDAPI NdrDllCanUnloadNow(CStdPSFactoryBuffer* pPSFactoryBuffer);
// Writes HKCR\Interface\{iid} (name, ProxyStubClsid32, NumMethods) for every interface of the list
// and HKCR\CLSID\{pclsid}\InprocServer32 with the module's path.
STDAPI NdrDllRegisterProxy(HMODULE hDll, const ProxyFileInfo** pProxyFileList, const CLSID* pclsid);
STDAPI NdrDllUnregisterProxy(HMODULE hDll, const ProxyFileInfo** pProxyFileList, const CLSID* pclsid);
