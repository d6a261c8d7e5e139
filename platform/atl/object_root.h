// The object root, the COM map and the declaration macros of a class.
#pragma once

#include <platform.h>

#include <climits>

#include "thread_model.h"

namespace ATL {

// Answers QueryInterface from a static table built by the COM map macros, and gives objects their
// reference count and lock through a thread model. A query goes from the class's
// _InternalQueryInterface to AtlInternalQueryInterface, which walks the rows in order and either
// adds an offset to the object pointer or calls the row's handler. The handlers forward to a
// member's unknown, refuse, or recurse into a base class's map. Row order therefore matters, and
// the first row must be a plain interface row because its offset gives the object's identity.
typedef HRESULT(WINAPI _ATL_CREATORARGFUNC)(void* pv, REFIID riid, LPVOID* ppv, DWORD_PTR dw);
// The untyped pv carries the creator's argument; the module's GetClassObject, for one, passes a
// class's instance creator through it.
typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);

// A COM map row: the IID (NULL for a blind entry such as a chain), and either the offset of the
// interface in the object (pFunc == _ATL_SIMPLEMAPENTRY) or a function that answers the query.
struct _ATL_INTMAP_ENTRY {
  const IID* piid;
  // Its meaning depends on pFunc: a byte offset for simple and delegate rows, the address of a
  // data() function for a chain, the author's own value for COM_INTERFACE_ENTRY_FUNC.
  DWORD_PTR dw;
  _ATL_CREATORARGFUNC* pFunc;
};
// A marker, not a callable address, so it has to be tested before pFunc is called.
#define _ATL_SIMPLEMAPENTRY ((ATL::_ATL_CREATORARGFUNC*)1)

// The first entry is the identity: IUnknown is always answered with it.
inline HRESULT WINAPI AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                                void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (!pThis || !pEntries) return E_INVALIDARG;
  // COM identity requires the same IUnknown pointer on every query, so no later row or handler
  // gets to answer this one.
  if (iid == IID_IUnknown) {
    IUnknown* pUnk = reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(pThis) + pEntries->dw);
    pUnk->AddRef();
    *ppvObject = pUnk;
    return S_OK;
  }
  // The end is marked by a null pFunc; a null piid cannot serve, since chain rows have one too.
  for (; pEntries->pFunc != nullptr; ++pEntries) {
    bool blind = pEntries->piid == nullptr;
    if (!blind && *pEntries->piid != iid) continue;
    if (pEntries->pFunc == _ATL_SIMPLEMAPENTRY) {
      // The cast relies on every COM interface starting with the three IUnknown slots, so AddRef
      // works whatever the row's interface is.
      IUnknown* pUnk = reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(pThis) + pEntries->dw);
      pUnk->AddRef();
      *ppvObject = pUnk;
      return S_OK;
    }
    HRESULT hr = pEntries->pFunc(pThis, iid, ppvObject, pEntries->dw);
    // A blind row that fails lets the search go on: a chain returning E_NOINTERFACE only means
    // that this base lacks the interface. A row naming the IID ends the search with its failure. A
    // success code other than S_OK, such as S_FALSE, moves on to the next row in both cases.
    if (hr == S_OK || (!blind && FAILED(hr))) return hr;
  }
  return E_NOINTERFACE;
}

class CComObjectRootBase {
 public:
  CComObjectRootBase() : m_dwRef(0) {}
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
  HRESULT _AtlFinalConstruct() { return S_OK; }
  void _AtlFinalRelease() {}
  void SetVoid(void*) {}
  // Not virtual: DECLARE_PROTECT_FINAL_CONSTRUCT hides these two by name, so they must be called
  // through the derived type to take effect.
  void InternalFinalConstructAddRef() {}
  void InternalFinalConstructRelease() {}
  // OBJECT_ENTRY_AUTO stores this in the class's entry; it is called with true when the entry is
  // linked and with false from the module's Term.
  static void WINAPI ObjectMain(bool) {}

  static HRESULT WINAPI InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                               void** ppvObject) {
    return AtlInternalQueryInterface(pThis, pEntries, iid, ppvObject);
  }

  // Inside an aggregate the union holds the outer unknown instead of a count.
  ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
  ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
  HRESULT OuterQueryInterface(REFIID iid, void** ppvObject) { return m_pOuterUnknown->QueryInterface(iid, ppvObject); }

  // Map entry handlers.
  static HRESULT WINAPI _Delegate(void* pv, REFIID iid, void** ppvObject, DWORD_PTR dw) {
    // dw is the offset of the member, which must begin with the interface pointer itself. While
    // that pointer is null the query fails, and as the row names its IID, the search stops there.
    IUnknown* p = *reinterpret_cast<IUnknown**>(reinterpret_cast<DWORD_PTR>(pv) + dw);
    return p ? p->QueryInterface(iid, ppvObject) : E_NOINTERFACE;
  }
  static HRESULT WINAPI _Chain(void* pv, REFIID iid, void** ppvObject, DWORD_PTR dw);
  static HRESULT WINAPI _NoInterface(void*, REFIID, void**, DWORD_PTR) { return E_NOINTERFACE; }

  // The count changes only through the thread model's Increment/Decrement; the outer unknown is
  // set at construction and read-only afterwards.
  union {
    LONG m_dwRef;
    // Shares storage with m_dwRef, so counting through InternalAddRef in an aggregated object
    // would corrupt this pointer.
    IUnknown* m_pOuterUnknown;
  };
};

// COM_INTERFACE_ENTRY_CHAIN: the base class's map, at the base's offset.
struct _ATL_CHAINDATA {
  DWORD_PTR dwOffset;
  const _ATL_INTMAP_ENTRY* (WINAPI* pFunc)();
};

template <class base, class derived>
class _CComChainData {
 public:
  static const _ATL_CHAINDATA* data() {
    // The cast starts from address 8 because static_cast keeps a null pointer null, which would
    // lose the offset. With base 16 bytes into derived, 8 becomes 24, and subtracting 8 gives 16.
    static const _ATL_CHAINDATA d = {
        static_cast<DWORD_PTR>(reinterpret_cast<DWORD_PTR>(static_cast<base*>(reinterpret_cast<derived*>(8))) - 8),
        &base::_GetEntries};
    return &d;
  }
};

inline HRESULT WINAPI CComObjectRootBase::_Chain(void* pv, REFIID iid, void** ppvObject, DWORD_PTR dw) {
  auto* pcd = reinterpret_cast<const _ATL_CHAINDATA* (*)()>(dw)();
  // The base's rows hold offsets relative to the base, so pv must be moved to that subobject
  // before its map is searched.
  void* p = reinterpret_cast<void*>(reinterpret_cast<DWORD_PTR>(pv) + pcd->dwOffset);
  return InternalQueryInterface(p, pcd->pFunc(), iid, ppvObject);
}

template <class ThreadModel>
class CComObjectLockT;

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  typedef ThreadModel _ThreadModel;
  typedef typename _ThreadModel::AutoCriticalSection _CritSec;
  typedef typename _ThreadModel::AutoDeleteCriticalSection _AutoDelCritSec;
  typedef CComObjectLockT<_ThreadModel> ObjectLock;

  ~CComObjectRootEx() = default;

  ULONG InternalAddRef() { return _ThreadModel::Increment(&m_dwRef); }
  // Returns the new count and destroys nothing; acting on zero is left to the caller.
  ULONG InternalRelease() { return _ThreadModel::Decrement(&m_dwRef); }
  // The object lock is re-entrant: a method holding it may call another that takes it.
  HRESULT _AtlInitialConstruct() { return m_critsec.Init(); }
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

 private:
  // With CComMultiThreadModel the constructor has already initialised it and _AtlInitialConstruct
  // finds nothing left to do; the other models use a fake section, whose Lock does not block.
  _AutoDelCritSec m_critsec;
};

// Holds an object's lock for a scope; a null pointer is accepted and locks nothing.
template <class ThreadModel>
class CComObjectLockT {
 public:
  explicit CComObjectLockT(CComObjectRootEx<ThreadModel>* p) : m_p(p) {
    if (m_p) m_p->Lock();
  }
  ~CComObjectLockT() {
    if (m_p) m_p->Unlock();
  }
  CComObjectLockT(const CComObjectLockT&) = delete;
  CComObjectLockT& operator=(const CComObjectLockT&) = delete;

 private:
  // Not a counted reference: the object must outlive this lock, or the destructor would unlock a
  // destroyed object.
  CComObjectRootEx<ThreadModel>* m_p;
};

// The default model is single-threaded, with a plain ++/-- count and a lock that does nothing, so
// such objects must not be shared between threads.
typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

}  // namespace ATL

// Offset of a base class inside a derived class.
#define offsetofclass(base, derived) \
  (static_cast<DWORD_PTR>(reinterpret_cast<DWORD_PTR>(static_cast<base*>(reinterpret_cast<derived*>(8))) - 8))
#define _ATL_MEMBER_OFFSET(cls, member) \
  (static_cast<DWORD_PTR>(reinterpret_cast<DWORD_PTR>(&(reinterpret_cast<cls*>(8)->member)) - 8))

// Leaves the _GetEntries function and its array open; only entry macros may follow until
// END_COM_MAP closes both. _ComMapClass is what the entries compute their offsets against.
#define BEGIN_COM_MAP(x)                                                                                       \
 public:                                                                                                       \
  typedef x _ComMapClass;                                                                                      \
  IUnknown* _GetRawUnknown() { return reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(this) + _GetEntries()->dw); } \
  IUnknown* GetUnknown() { return _GetRawUnknown(); }                                                          \
  HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) {                                              \
    return this->InternalQueryInterface(this, _GetEntries(), iid, ppvObject);                                  \
  }                                                                                                            \
  static const ATL::_ATL_INTMAP_ENTRY* WINAPI _GetEntries() {                                                  \
    static const ATL::_ATL_INTMAP_ENTRY _entries[] = {

#define COM_INTERFACE_ENTRY(x) {&__uuidof(x), offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY},
#define COM_INTERFACE_ENTRY_IID(iid, x) {&(iid), offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY},
// For an interface x inherited through several bases, where a direct cast would be ambiguous; x2
// names the branch to go through.
#define COM_INTERFACE_ENTRY2(x, x2)                                                                     \
  {&__uuidof(x),                                                                                        \
   static_cast<DWORD_PTR>(reinterpret_cast<DWORD_PTR>(                                                  \
                              static_cast<x*>(static_cast<x2*>(reinterpret_cast<_ComMapClass*>(8)))) - 8), \
   _ATL_SIMPLEMAPENTRY},
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2)                                                            \
  {&(iid),                                                                                              \
   static_cast<DWORD_PTR>(reinterpret_cast<DWORD_PTR>(                                                  \
                              static_cast<x*>(static_cast<x2*>(reinterpret_cast<_ComMapClass*>(8)))) - 8), \
   _ATL_SIMPLEMAPENTRY},
// The query is handed to the inner unknown held in member punk (e.g. the free-threaded marshaler).
#define COM_INTERFACE_ENTRY_AGGREGATE(iid, punk) \
  {&(iid), _ATL_MEMBER_OFFSET(_ComMapClass, punk), _ComMapClass::_Delegate},
#define COM_INTERFACE_ENTRY_FUNC(iid, dw, func) {&(iid), dw, func},
// Placed before a chain, it hides x even if the chained base supports it, because a named row's
// failure ends the search.
#define COM_INTERFACE_ENTRY_NOINTERFACE(x) {&__uuidof(x), 0, _ComMapClass::_NoInterface},
// Rows above the chain take precedence over the base's map, and rows below it are reached only if
// the base does not answer.
#define COM_INTERFACE_ENTRY_CHAIN(classname) \
  {nullptr, reinterpret_cast<DWORD_PTR>(&ATL::_CComChainData<classname, _ComMapClass>::data), _ComMapClass::_Chain},

// The terminating row stops the search. The pure virtuals leave the class abstract, so a further
// derived class must supply the counting and QueryInterface, yet methods here can already call
// them.
#define END_COM_MAP()                          \
  { nullptr, 0, nullptr }                      \
  }                                            \
  ;                                            \
  return _entries;                             \
  }                                            \
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;  \
  virtual ULONG STDMETHODCALLTYPE Release() = 0; \
  STDMETHOD(QueryInterface)(REFIID, void**) = 0;

// Uses GetUnknown from the COM map, so the class needs one; being virtual, the result can be
// replaced in a derived class.
#define DECLARE_GET_CONTROLLING_UNKNOWN() \
 public:                                  \
  virtual IUnknown* GetControllingUnknown() { return GetUnknown(); }

// Keeps the object alive while FinalConstruct hands out and takes back references to itself.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                         \
  void InternalFinalConstructAddRef() { this->InternalAddRef(); } \
  void InternalFinalConstructRelease() { this->InternalRelease(); }
