// CoGetClassObject, CoCreateInstance and friends over HKCR\CLSID\{clsid}\InprocServer32.
#include "com/activation.h"

#include <platform/errorinfo.h>
#include <platform/guid.h>
#include <platform/module.h>
#include <platform/oleauto.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "base/dl_handle.h"
#include "com/global_interface_table.h"
#include "com/marshal.h"
#include "com/registry_access.h"

namespace platform::com {
namespace {

typedef HRESULT(STDAPICALLTYPE* DllGetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* DllCanUnloadNowFn)(void);

enum class Model { Single, Apartment, Free, Both };

// A loaded module; unloaded when the last holder lets go, which only FreeUnusedLibraries allows.
struct Module {
  std::string path;                   // read-only after construction
  DlHandle handle;                    // read-only after construction
  DllGetClassObjectFn getClassObject = nullptr;  // read-only after construction
  DllCanUnloadNowFn canUnloadNow = nullptr;      // read-only after construction
  std::atomic<int> busy{0};           // activations under way through this module
};

// What the registry says of a class. The class object itself is asked for on every activation:
// holding it would keep the module locked (an ATL class object locks its module while anyone
// but the module references it), so DllCanUnloadNow could never say S_OK.
struct ClassEntry {
  std::shared_ptr<Module> module;     // read-only after construction
  Model model = Model::Both;          // read-only after construction
};

struct GuidHash {
  size_t operator()(const GUID& g) const {
    uint64_t a, b;
    static_assert(sizeof(GUID) == 16);
    __builtin_memcpy(&a, &g, 8);
    __builtin_memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
    return std::hash<uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};

struct Cache {
  // Held while a module loads or unloads; re-entrant, as a module's start-up may activate other
  // classes. Never taken while `mutex` is held.
  std::recursive_mutex loading;
  std::shared_mutex mutex;
  std::atomic<uint64_t> counter{0};  // the registry's change counter the cache was filled under; written under mutex
  std::unordered_map<CLSID, std::shared_ptr<ClassEntry>, GuidHash> classes;     // mutex
  std::unordered_map<std::string, std::shared_ptr<Module>> modules;             // mutex: loaded modules
};
Cache& TheCache() {
  static Cache* c = new Cache;  // never destroyed: modules stay loaded until exit
  return *c;
}

void SetLoadError(const std::string& text) {
  RefPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.Receive())) || !create) return;
  std::u16string w = FromUtf8(text);
  create->SetDescription(w.data());
  create->SetSource(const_cast<LPOLESTR>(u"COM"));
  RefPtr<IErrorInfo> info;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.ReceiveVoid()))) SetErrorInfo(0, info.get());
}

Model ParseModel(const std::u16string& s) {
  auto eq = [&](const char16_t* w) {
    std::u16string a = s, b = w;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? a[i] + 32 : a[i];
      char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i];
      if (x != y) return false;
    }
    return true;
  };
  if (eq(u"Apartment")) return Model::Apartment;
  if (eq(u"Free")) return Model::Free;
  if (eq(u"Both") || eq(u"Neutral")) return Model::Both;
  return Model::Single;
}

// Loads (once) the module at `path`; call with cache.loading held.
HRESULT LoadModule(Cache& cache, const std::string& path, std::shared_ptr<Module>& out) {
  {
    std::shared_lock<std::shared_mutex> lock(cache.mutex);
    auto it = cache.modules.find(path);
    if (it != cache.modules.end()) {
      out = it->second;
      return S_OK;
    }
  }
  dlerror();
  DlHandle h(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!h) {
    const char* err = dlerror();
    SetLoadError(err ? err : ("cannot load " + path));
    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  }
  // A module whose DllMain refused the attach is not used, as LoadLibrary would refuse it.
  link_map* map = nullptr;
  if (dlinfo(h.get(), RTLD_DI_LINKMAP, &map) == 0 && map &&
      ModuleAttachFailed(ModuleFromAddress(reinterpret_cast<const void*>(map->l_ld)))) {
    SetLoadError(path + ": the module's DllMain refused to attach");
    return HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED);
  }
  auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(h.get(), "DllGetClassObject"));
  if (!getClassObject) return CO_E_ERRORINDLL;
  auto m = std::make_shared<Module>();
  m->path = path;
  m->getClassObject = getClassObject;
  m->canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(h.get(), "DllCanUnloadNow"));
  m->handle = std::move(h);
  std::unique_lock<std::shared_mutex> lock(cache.mutex);
  cache.modules.emplace(path, m);
  out = std::move(m);
  return S_OK;
}

// Any write to a hive may change a registration: the cached lookups go when the counter moves.
void DropStaleEntries(Cache& cache) {
  const uint64_t now = RegistryChangeCounter();
  if (cache.counter.load(std::memory_order_acquire) == now) return;
  std::unordered_map<CLSID, std::shared_ptr<ClassEntry>, GuidHash> old;  // released after the lock
  std::unique_lock<std::shared_mutex> lock(cache.mutex);
  if (cache.counter.load(std::memory_order_relaxed) == now) return;
  old.swap(cache.classes);
  cache.counter.store(now, std::memory_order_release);
}

// The class's entry: module loaded, threading model read.
HRESULT FindClass(REFCLSID clsid, std::shared_ptr<ClassEntry>& out) {
  Cache& cache = TheCache();
  DropStaleEntries(cache);
  // A cached entry, counted busy under the lock so that its module cannot unload meanwhile.
  auto cached = [&] {
    std::shared_lock<std::shared_mutex> lock(cache.mutex);
    auto it = cache.classes.find(clsid);
    if (it == cache.classes.end()) return false;
    out = it->second;
    out->module->busy++;
    return true;
  };
  if (cached()) return S_OK;
  const std::u16string key = u"CLSID\\" + GuidString(clsid) + u"\\InprocServer32";
  std::u16string path;
  if (!ReadClassesString(key, nullptr, path) || path.empty()) return REGDB_E_CLASSNOTREG;
  std::u16string model;
  ReadClassesString(key, u"ThreadingModel", model);

  std::lock_guard<std::recursive_mutex> loading(cache.loading);
  if (cached()) return S_OK;
  auto entry = std::make_shared<ClassEntry>();
  entry->model = ParseModel(model);
  std::string file = ToUtf8(path);
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) {
    SetLoadError(file + ": no such module");
    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  }
  HRESULT hr = LoadModule(cache, file, entry->module);
  if (FAILED(hr)) return hr;
  entry->module->busy++;
  std::unique_lock<std::shared_mutex> lock(cache.mutex);
  cache.classes.emplace(clsid, entry);
  out = std::move(entry);
  return S_OK;
}

// Ends the use that FindClass began.
struct BusyGuard {
  std::shared_ptr<ClassEntry> entry;
  ~BusyGuard() {
    if (entry) entry->module->busy--;
  }
};

// The apartment where an object of `model` lives when created from `caller`; null: the caller's.
std::shared_ptr<Apartment> TargetApartment(Model model, const std::shared_ptr<Apartment>& caller) {
  switch (model) {
    case Model::Both:
      return nullptr;
    case Model::Free:
      return caller->kind == AptKind::MTA ? nullptr : ActivationMta();
    case Model::Apartment:
      return caller->kind == AptKind::STA ? nullptr : ActivationSta();
    case Model::Single: {
      auto main = ActivationMainSta();
      return main == caller ? nullptr : main;
    }
  }
  return nullptr;
}

HRESULT CheckContext(DWORD ctx) {
  return (ctx & CLSCTX_INPROC_SERVER) ? S_OK : REGDB_E_CLASSNOTREG;
}

// Classes the runtime serves itself, registered or not; null for the others.
IClassFactory* BuiltInClassObject(REFCLSID clsid) {
  return clsid == CLSID_InProcFreeMarshaler ? FreeThreadedMarshalerClassObject() : nullptr;
}

}  // namespace

void FreeUnusedLibraries() {
  Cache& cache = TheCache();
  std::lock_guard<std::recursive_mutex> loading(cache.loading);  // no module comes or goes meanwhile
  std::vector<std::shared_ptr<Module>> candidates;
  {
    std::shared_lock<std::shared_mutex> lock(cache.mutex);
    for (auto& [path, m] : cache.modules)
      if (m->busy.load() == 0 && m->canUnloadNow) candidates.push_back(m);
  }
  // Asked without the cache lock: a module may activate classes while it answers.
  std::vector<std::shared_ptr<Module>> unused;
  for (auto& m : candidates)
    if (m->canUnloadNow() == S_OK) unused.push_back(m);

  {
    std::unique_lock<std::shared_mutex> lock(cache.mutex);
    for (auto& m : unused) {
      if (m->busy.load() != 0) continue;  // an activation began after all
      for (auto c = cache.classes.begin(); c != cache.classes.end();)
        c = c->second->module == m ? cache.classes.erase(c) : std::next(c);
      cache.modules.erase(m->path);
    }
  }
  // The unloaded modules close here, as the last references to them go.
}

}  // namespace platform::com

using namespace platform::com;
using platform::RefPtr;

HRESULT STDAPICALLTYPE CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!CurrentApartment()) return CO_E_NOTINITIALIZED;
  HRESULT hr = CheckContext(dwClsContext);
  if (FAILED(hr)) return hr;
  if (IClassFactory* builtIn = BuiltInClassObject(rclsid)) return builtIn->QueryInterface(riid, ppv);
  std::shared_ptr<ClassEntry> entry;
  hr = FindClass(rclsid, entry);
  if (FAILED(hr)) return hr;
  BusyGuard guard{entry};
  return entry->module->getClassObject(rclsid, riid, ppv);
}

HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                        LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  auto caller = CurrentApartment();
  if (!caller) return CO_E_NOTINITIALIZED;
  if (rclsid == CLSID_StdGlobalInterfaceTable) {
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    return TheGlobalInterfaceTable()->QueryInterface(riid, ppv);
  }
  if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  HRESULT hr = CheckContext(dwClsContext);
  if (FAILED(hr)) return hr;
  if (IClassFactory* builtIn = BuiltInClassObject(rclsid)) return builtIn->CreateInstance(pUnkOuter, riid, ppv);
  std::shared_ptr<ClassEntry> entry;
  hr = FindClass(rclsid, entry);
  if (FAILED(hr)) return hr;
  BusyGuard guard{entry};
  const Module& module = *entry->module;

  auto target = TargetApartment(entry->model, caller);
  if (!target) {
    RefPtr<IClassFactory> factory;
    hr = module.getClassObject(rclsid, IID_IClassFactory, factory.ReceiveVoid());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(pUnkOuter, riid, ppv);
  }
  // An aggregate cannot span apartments.
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  Packet packet;
  HRESULT created = E_UNEXPECTED;
  hr = RunInApartment(target, [&] {
    RefPtr<IClassFactory> factory;
    created = module.getClassObject(rclsid, IID_IClassFactory, factory.ReceiveVoid());
    if (FAILED(created)) return;
    RefPtr<IUnknown> obj;
    created = factory->CreateInstance(nullptr, riid, obj.ReceiveVoid());
    if (SUCCEEDED(created)) created = packet.Marshal(riid, obj.get(), MSHLFLAGS_NORMAL);
  });
  if (FAILED(hr)) return hr;
  if (FAILED(created)) return created;
  return packet.Unmarshal(riid, ppv, true);
}

HRESULT STDAPICALLTYPE CoCreateInstanceEx(REFCLSID rclsid, IUnknown* punkOuter, DWORD dwClsCtx, COSERVERINFO*,
                                          DWORD dwCount, MULTI_QI* pResults) {
  if (!dwCount || !pResults) return E_INVALIDARG;
  for (DWORD i = 0; i < dwCount; ++i) {
    if (!pResults[i].pIID) return E_INVALIDARG;
    pResults[i].pItf = nullptr;
    pResults[i].hr = E_NOINTERFACE;
  }
  RefPtr<IUnknown> first;
  HRESULT hr = CoCreateInstance(rclsid, punkOuter, dwClsCtx, *pResults[0].pIID, first.ReceiveVoid());
  if (FAILED(hr)) {
    for (DWORD i = 0; i < dwCount; ++i) pResults[i].hr = hr;
    return hr;
  }
  DWORD got = 0;
  for (DWORD i = 0; i < dwCount; ++i) {
    if (i == 0) {
      pResults[0].pItf = first.Detach();
      pResults[0].hr = S_OK;
    } else {
      pResults[i].hr = pResults[0].pItf->QueryInterface(*pResults[i].pIID, reinterpret_cast<void**>(&pResults[i].pItf));
    }
    if (SUCCEEDED(pResults[i].hr)) ++got;
  }
  return got == dwCount ? S_OK : CO_S_NOTALLINTERFACES;
}

void STDAPICALLTYPE CoFreeUnusedLibraries(void) { FreeUnusedLibraries(); }
void STDAPICALLTYPE CoFreeUnusedLibrariesEx(DWORD, DWORD) { FreeUnusedLibraries(); }

HRESULT STDAPICALLTYPE CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = CLSID_NULL;  // what a caller finds when the ProgID is not there
  std::u16string progid(lpszProgID);
  std::u16string text;
  if (progid.empty()) return CO_E_CLASSSTRING;
  if (!ReadClassesString(progid + u"\\CLSID", nullptr, text)) {
    std::u16string cur;
    if (!ReadClassesString(progid + u"\\CurVer", nullptr, cur) || cur.empty() ||
        !ReadClassesString(cur + u"\\CLSID", nullptr, text))
      return CO_E_CLASSSTRING;
  }
  // A braced GUID only: a CLSID value naming a ProgID would send CLSIDFromString back here.
  CLSID clsid;
  if (text.empty() || text[0] != u'{' || FAILED(CLSIDFromString(text.c_str(), &clsid))) return CO_E_CLASSSTRING;
  *lpclsid = clsid;
  return S_OK;
}

HRESULT STDAPICALLTYPE CLSIDFromProgIDEx(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  return CLSIDFromProgID(lpszProgID, lpclsid);
}

HRESULT STDAPICALLTYPE ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  std::u16string progid;
  if (!ReadClassesString(u"CLSID\\" + GuidString(clsid) + u"\\ProgID", nullptr, progid) || progid.empty())
    return REGDB_E_CLASSNOTREG;
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((progid.size() + 1) * sizeof(OLECHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::copy(progid.begin(), progid.end(), out);
  out[progid.size()] = 0;
  *lplpszProgID = out;
  return S_OK;
}
