// The module base: lock count, the module instance and registry scripts from resources.
#pragma once

#include <platform.h>
#include <platform/registrar.h>

#include <string>

#include "thread_model.h"

namespace ATL {

// Replacements for %NAME% in a registry script.
struct _ATL_REGMAP_ENTRY {
  LPCOLESTR szKey;
  LPCOLESTR szData;
};

// What AddCommonRGSReplacements fills.
class IRegistrarBase {
 public:
  virtual HRESULT AddReplacement(LPCOLESTR key, LPCOLESTR item) = 0;
  virtual HRESULT ClearReplacements() = 0;

 protected:
  ~IRegistrarBase() = default;
};

class CRegObject : public IRegistrarBase {
 public:
  HRESULT AddReplacement(LPCOLESTR key, LPCOLESTR item) override {
    if (!key || !item) return E_INVALIDARG;
    try {
      m_replacements.emplace_back(key, item);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT ClearReplacements() override {
    m_replacements.clear();
    return S_OK;
  }
  HRESULT ResourceRegister(HINSTANCE hInst, UINT nID, LPCWSTR type, bool bRegister) {
    HRSRC res = FindResourceW(hInst, MAKEINTRESOURCEW(nID), type);
    if (!res) return HRESULT_FROM_WIN32(GetLastError());
    HGLOBAL data = LoadResource(hInst, res);
    const void* bytes = LockResource(data);
    if (!bytes) return HRESULT_FROM_WIN32(GetLastError());
    return platform::RunRegistrarScriptBytes(bytes, SizeofResource(hInst, res), bRegister, m_replacements);
  }

  // Guarded by its owner: one registration at a time uses it.
  platform::RegistrarReplacements m_replacements;
};

// This module's own instance handle: the base of the module that holds this inline variable
// (symbols are hidden, so every module has its own).
ATL_MODULE_LOCAL inline const char _AtlModuleAnchor = 0;
inline HINSTANCE _AtlGetModuleInstance() { return platform::ModuleFromAddress(&_AtlModuleAnchor); }

class CAtlModule;
// The one module object of this module; set by its constructor.
ATL_MODULE_LOCAL inline CAtlModule* _pAtlModule = nullptr;

class CAtlModule {
 public:
  // Set by DECLARE_LIBID of the module class; read-only afterwards.
  ATL_MODULE_LOCAL inline static GUID m_libid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

  CAtlModule() : m_nLockCnt(0) {
    _pAtlModule = this;
    m_csStaticDataInitAndTypeInfo.Init();
  }
  virtual ~CAtlModule() {
    m_csStaticDataInitAndTypeInfo.Term();
    if (_pAtlModule == this) _pAtlModule = nullptr;
  }
  CAtlModule(const CAtlModule&) = delete;
  CAtlModule& operator=(const CAtlModule&) = delete;

  virtual LONG Lock() { return InterlockedIncrement(&m_nLockCnt); }
  virtual LONG Unlock() { return InterlockedDecrement(&m_nLockCnt); }
  virtual LONG GetLockCount() { return m_nLockCnt; }

  virtual HRESULT AddCommonRGSReplacements(IRegistrarBase* pRegistrar) = 0;

  // Runs REGISTRY resource nResID of this module with MODULE (the module's path, quotes doubled
  // for use inside '...'), MODULE_RAW, the common replacements and pMapEntries.
  HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
    CRegObject ro;
    HRESULT hr = AddCommonRGSReplacements(&ro);
    if (FAILED(hr)) return hr;
    std::u16string path = ModulePath();
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    std::u16string quoted;
    for (char16_t c : path) {
      quoted.push_back(c);
      if (c == u'\'') quoted.push_back(c);
    }
    ro.AddReplacement(u"MODULE", quoted.c_str());
    ro.AddReplacement(u"MODULE_RAW", path.c_str());
    for (; pMapEntries && pMapEntries->szKey; ++pMapEntries) {
      hr = ro.AddReplacement(pMapEntries->szKey, pMapEntries->szData);
      if (FAILED(hr)) return hr;
    }
    return ro.ResourceRegister(_AtlGetModuleInstance(), nResID, u"REGISTRY", bRegister != FALSE);
  }
  HRESULT UpdateRegistryFromResourceS(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
    return UpdateRegistryFromResource(nResID, bRegister, pMapEntries);
  }
  HRESULT UpdateRegistryFromResourceD(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
    return UpdateRegistryFromResource(nResID, bRegister, pMapEntries);
  }

  static std::u16string ModulePath() {
    OLECHAR buf[4096];
    DWORD n = GetModuleFileNameW(_AtlGetModuleInstance(), buf, 4096);
    if (n == 0 || n >= 4096) return std::u16string();
    return std::u16string(buf, n);
  }

  // Guards lazy one-time state of the module (class objects, type information).
  CComCriticalSection m_csStaticDataInitAndTypeInfo;

 protected:
  LONG m_nLockCnt;  // interlocked
};

}  // namespace ATL
