// SAFEARRAY: descriptors, data, elements, locks, copies and resizing.
//
// A descriptor this file allocates is preceded by 16 bytes that hold the element IID
// (FADF_HAVEIID) or, in their last 4 bytes, the VARTYPE (FADF_HAVEVARTYPE). The descriptor's
// rgsabound runs from the rightmost dimension to the leftmost; rgIndices and the bounds given to
// SafeArrayCreate run leftmost first, and the leftmost dimension varies fastest in memory.
//
// Concurrency: cLocks is changed atomically; everything else of an array belongs to its caller,
// as on Windows.
#include <platform/oleauto.h>

#include <cstdlib>
#include <cstring>

#include "oleaut/owned_bstr.h"
#include "oleaut/variant_types.h"

namespace {

constexpr size_t kPrefix = 16;
constexpr USHORT kNotOurMemory = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
constexpr ULONG kMaxLocks = 0xFFFF;
// Guards the element-count arithmetic against overflow long before memory would run out.
constexpr uint64_t kMaxDataBytes = uint64_t(1) << 46;

size_t DescriptorSize(UINT cDims) { return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND); }
char* PrefixOf(SAFEARRAY* psa) { return reinterpret_cast<char*>(psa) - kPrefix; }

void StoreVartype(SAFEARRAY* psa, VARTYPE vt) {
  DWORD value = vt;
  std::memcpy(PrefixOf(psa) + kPrefix - sizeof(DWORD), &value, sizeof(DWORD));
}
VARTYPE StoredVartype(SAFEARRAY* psa) {
  DWORD value;
  std::memcpy(&value, PrefixOf(psa) + kPrefix - sizeof(DWORD), sizeof(DWORD));
  return static_cast<VARTYPE>(value);
}
void StoreIid(SAFEARRAY* psa, const IID& iid) { std::memcpy(PrefixOf(psa), &iid, sizeof(IID)); }

// Number of elements over all dimensions; false when it cannot be held.
bool CellCount(const SAFEARRAY* psa, uint64_t* cells) {
  uint64_t n = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) {
    uint64_t count = psa->rgsabound[d].cElements;
    if (count != 0 && n > kMaxDataBytes / count) return false;
    n *= count;
  }
  if (n * psa->cbElements > kMaxDataBytes) return false;
  *cells = n;
  return true;
}

// Empties elements [first, first + count) of `data` as the array's flags say.
void ReleaseElements(const SAFEARRAY* psa, void* data, uint64_t first, uint64_t count) {
  if (!data) return;
  if (psa->fFeatures & FADF_BSTR) {
    BSTR* items = static_cast<BSTR*>(data) + first;
    for (uint64_t i = 0; i < count; ++i) {
      SysFreeString(items[i]);
      items[i] = nullptr;
    }
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown** items = static_cast<IUnknown**>(data) + first;
    for (uint64_t i = 0; i < count; ++i) {
      if (items[i]) items[i]->Release();
      items[i] = nullptr;
    }
  } else if (psa->fFeatures & FADF_VARIANT) {
    VARIANT* items = static_cast<VARIANT*>(data) + first;
    for (uint64_t i = 0; i < count; ++i) VariantClear(&items[i]);
  }
}

// Copies `count` elements from `from` into the zeroed `to`, deeply as the flags say. On failure
// what was copied is released again.
HRESULT CopyElements(const SAFEARRAY* psa, const void* from, void* to, uint64_t count) {
  if (psa->fFeatures & FADF_BSTR) {
    const BSTR* src = static_cast<const BSTR*>(from);
    BSTR* dst = static_cast<BSTR*>(to);
    for (uint64_t i = 0; i < count; ++i) {
      if (!src[i]) continue;
      dst[i] = oleaut::CopyBstr(src[i]);
      if (!dst[i]) {
        ReleaseElements(psa, to, 0, i);
        return E_OUTOFMEMORY;
      }
    }
  } else if (psa->fFeatures & FADF_VARIANT) {
    const VARIANT* src = static_cast<const VARIANT*>(from);
    VARIANT* dst = static_cast<VARIANT*>(to);
    for (uint64_t i = 0; i < count; ++i) {
      VariantInit(&dst[i]);
      HRESULT hr = VariantCopy(&dst[i], &src[i]);
      if (FAILED(hr)) {
        ReleaseElements(psa, to, 0, i);
        return hr;
      }
    }
  } else {
    std::memcpy(to, from, count * psa->cbElements);
    if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      IUnknown* const* items = static_cast<IUnknown* const*>(to);
      for (uint64_t i = 0; i < count; ++i) {
        if (items[i]) items[i]->AddRef();
      }
    }
  }
  return S_OK;
}

// The features and element size an array of `vt` gets.
void SetElementType(SAFEARRAY* psa, VARTYPE vt) {
  psa->cbElements = oleaut::ElementSize(vt);
  switch (vt) {
    case VT_BSTR:
      psa->fFeatures = FADF_BSTR | FADF_HAVEVARTYPE;
      StoreVartype(psa, vt);
      break;
    case VT_VARIANT:
      psa->fFeatures = FADF_VARIANT | FADF_HAVEVARTYPE;
      StoreVartype(psa, vt);
      break;
    case VT_UNKNOWN:
      psa->fFeatures = FADF_UNKNOWN | FADF_HAVEIID;
      StoreIid(psa, IID_IUnknown);
      break;
    case VT_DISPATCH:
      psa->fFeatures = FADF_DISPATCH | FADF_HAVEIID;
      StoreIid(psa, IID_IDispatch);
      break;
    default:
      psa->fFeatures = FADF_HAVEVARTYPE;
      StoreVartype(psa, vt);
      break;
  }
}

// Frees a descriptor this file allocated (or leaves one the caller owns).
void FreeDescriptor(SAFEARRAY* psa) {
  if (!(psa->fFeatures & kNotOurMemory)) std::free(PrefixOf(psa));
}

class ArrayLock {
 public:
  explicit ArrayLock(SAFEARRAY* psa) : psa_(psa), hr_(SafeArrayLock(psa)) {}
  ~ArrayLock() {
    if (SUCCEEDED(hr_)) SafeArrayUnlock(psa_);
  }
  ArrayLock(const ArrayLock&) = delete;
  ArrayLock& operator=(const ArrayLock&) = delete;
  HRESULT status() const { return hr_; }

 private:
  SAFEARRAY* psa_;
  HRESULT hr_;
};

}  // namespace

HRESULT STDAPICALLTYPE SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  if (cDims == 0 || cDims > 0xFFFF) return E_INVALIDARG;
  char* block = static_cast<char*>(std::calloc(1, kPrefix + DescriptorSize(cDims)));
  if (!block) return E_OUTOFMEMORY;
  SAFEARRAY* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
  psa->cDims = static_cast<USHORT>(cDims);
  *ppsaOut = psa;
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  if (oleaut::ElementSize(vt) == 0) return E_INVALIDARG;
  SAFEARRAY* psa = nullptr;
  HRESULT hr = SafeArrayAllocDescriptor(cDims, &psa);
  if (FAILED(hr)) return hr;
  SetElementType(psa, vt);
  *ppsaOut = psa;
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayAllocData(SAFEARRAY* psa) {
  if (!psa || psa->cDims == 0 || psa->cbElements == 0) return E_INVALIDARG;
  uint64_t cells = 0;
  if (!CellCount(psa, &cells)) return E_OUTOFMEMORY;
  uint64_t bytes = cells * psa->cbElements;
  void* data = std::calloc(1, bytes ? bytes : 1);
  if (!data) return E_OUTOFMEMORY;
  psa->pvData = data;
  return S_OK;
}

SAFEARRAY* STDAPICALLTYPE SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  if (!rgsabound || cDims == 0) return nullptr;
  SAFEARRAY* psa = nullptr;
  if (FAILED(SafeArrayAllocDescriptorEx(vt, cDims, &psa))) return nullptr;
  for (UINT d = 0; d < cDims; ++d) psa->rgsabound[cDims - 1 - d] = rgsabound[d];
  if (FAILED(SafeArrayAllocData(psa))) {
    SafeArrayDestroyDescriptor(psa);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* STDAPICALLTYPE SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound = {cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT STDAPICALLTYPE SafeArrayDestroyData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  if (!psa->pvData) return S_OK;
  uint64_t cells = 0;
  if (CellCount(psa, &cells)) ReleaseElements(psa, psa->pvData, 0, cells);
  if (psa->fFeatures & kNotOurMemory) {
    std::memset(psa->pvData, 0, cells * psa->cbElements);
  } else {
    std::free(psa->pvData);
    psa->pvData = nullptr;
  }
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayDestroyDescriptor(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  FreeDescriptor(psa);
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  HRESULT hr = SafeArrayDestroyData(psa);
  if (FAILED(hr)) return hr;
  return SafeArrayDestroyDescriptor(psa);
}

UINT STDAPICALLTYPE SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT STDAPICALLTYPE SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT STDAPICALLTYPE SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(int64_t(bound.lLbound) + int64_t(bound.cElements) - 1);
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  USHORT f = psa->fFeatures;
  if (f & FADF_HAVEVARTYPE) {
    *pvt = StoredVartype(psa);
  } else if (f & FADF_BSTR) {
    *pvt = VT_BSTR;
  } else if (f & FADF_UNKNOWN) {
    *pvt = VT_UNKNOWN;
  } else if (f & FADF_DISPATCH) {
    *pvt = VT_DISPATCH;
  } else if (f & FADF_VARIANT) {
    *pvt = VT_VARIANT;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
  if (psa->cDims == 0 || !psa->pvData) return E_INVALIDARG;
  uint64_t cell = 0;
  uint64_t stride = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - 1 - d];
    int64_t offset = int64_t(rgIndices[d]) - bound.lLbound;
    if (offset < 0 || offset >= int64_t(bound.cElements)) return DISP_E_BADINDEX;
    cell += uint64_t(offset) * stride;
    stride *= bound.cElements;
  }
  *ppvData = static_cast<char*>(psa->pvData) + cell * psa->cbElements;
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  ArrayLock lock(psa);
  if (FAILED(lock.status())) return lock.status();
  void* cell = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &cell);
  if (FAILED(hr)) return hr;
  if (psa->fFeatures & FADF_BSTR) {
    BSTR src = *static_cast<BSTR*>(cell);
    BSTR copy = oleaut::CopyBstr(src);
    if (src && !copy) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(pv) = copy;
  } else if (psa->fFeatures & FADF_VARIANT) {
    oleaut::ScopedVariant copy;
    hr = VariantCopy(copy.get(), static_cast<VARIANT*>(cell));
    if (FAILED(hr)) return hr;
    copy.DetachTo(static_cast<VARIANT*>(pv));
  } else {
    std::memcpy(pv, cell, psa->cbElements);
    if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      IUnknown* item = *static_cast<IUnknown**>(pv);
      if (item) item->AddRef();
    }
  }
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices) return E_INVALIDARG;
  // BSTR and interface elements are passed by value (NULL is a value); the rest by address.
  bool by_value = psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH);
  if (!by_value && !pv) return E_INVALIDARG;
  ArrayLock lock(psa);
  if (FAILED(lock.status())) return lock.status();
  void* cell = nullptr;
  HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &cell);
  if (FAILED(hr)) return hr;
  if (psa->fFeatures & FADF_BSTR) {
    BSTR src = static_cast<BSTR>(pv);
    BSTR copy = oleaut::CopyBstr(src);
    if (src && !copy) return E_OUTOFMEMORY;
    BSTR* slot = static_cast<BSTR*>(cell);
    SysFreeString(*slot);
    *slot = copy;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* item = static_cast<IUnknown*>(pv);
    if (item) item->AddRef();
    IUnknown** slot = static_cast<IUnknown**>(cell);
    IUnknown* old = *slot;
    *slot = item;
    if (old) old->Release();
  } else if (psa->fFeatures & FADF_VARIANT) {
    return VariantCopy(static_cast<VARIANT*>(cell), static_cast<VARIANT*>(pv));
  } else {
    std::memcpy(cell, pv, psa->cbElements);
  }
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  ULONG seen = __atomic_load_n(&psa->cLocks, __ATOMIC_RELAXED);
  do {
    if (seen >= kMaxLocks) return E_UNEXPECTED;
  } while (!__atomic_compare_exchange_n(&psa->cLocks, &seen, seen + 1, true, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED));
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  ULONG seen = __atomic_load_n(&psa->cLocks, __ATOMIC_RELAXED);
  do {
    if (seen == 0) return E_UNEXPECTED;
  } while (!__atomic_compare_exchange_n(&psa->cLocks, &seen, seen - 1, true, __ATOMIC_RELEASE,
                                        __ATOMIC_RELAXED));
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT STDAPICALLTYPE SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  if (psa->cDims == 0) return E_INVALIDARG;
  SAFEARRAY* copy = nullptr;
  HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
  if (FAILED(hr)) return hr;
  if (psa->fFeatures & (FADF_HAVEIID | FADF_HAVEVARTYPE)) std::memcpy(PrefixOf(copy), PrefixOf(psa), kPrefix);
  std::memcpy(static_cast<void*>(copy), psa, DescriptorSize(psa->cDims));
  copy->fFeatures &= ~kNotOurMemory;
  copy->cLocks = 0;
  copy->pvData = nullptr;
  if (psa->pvData) {
    uint64_t cells = 0;
    hr = SafeArrayAllocData(copy);
    if (SUCCEEDED(hr)) {
      CellCount(psa, &cells);
      hr = CopyElements(psa, psa->pvData, copy->pvData, cells);
    }
    if (FAILED(hr)) {
      std::free(copy->pvData);
      FreeDescriptor(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget) {
  if (!psaSource || !psaTarget || !psaSource->pvData || !psaTarget->pvData) return E_INVALIDARG;
  if (psaSource == psaTarget) return S_OK;
  if (psaSource->cDims != psaTarget->cDims || psaSource->cbElements != psaTarget->cbElements ||
      (psaSource->fFeatures & ~kNotOurMemory) != (psaTarget->fFeatures & ~kNotOurMemory)) {
    return E_INVALIDARG;
  }
  for (USHORT d = 0; d < psaSource->cDims; ++d) {
    if (psaSource->rgsabound[d].cElements != psaTarget->rgsabound[d].cElements ||
        psaSource->rgsabound[d].lLbound != psaTarget->rgsabound[d].lLbound) {
      return E_INVALIDARG;
    }
  }
  uint64_t cells = 0;
  if (!CellCount(psaSource, &cells)) return E_INVALIDARG;
  ReleaseElements(psaTarget, psaTarget->pvData, 0, cells);
  std::memset(psaTarget->pvData, 0, cells * psaTarget->cbElements);
  return CopyElements(psaSource, psaSource->pvData, psaTarget->pvData, cells);
}

HRESULT STDAPICALLTYPE SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  if (!psa || !psaboundNew || psa->cDims == 0 || psa->cbElements == 0) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  if (psa->fFeatures & (FADF_FIXEDSIZE | kNotOurMemory)) return DISP_E_ARRAYISLOCKED;
  uint64_t old_cells = 0;
  if (!CellCount(psa, &old_cells)) return E_INVALIDARG;
  uint64_t others = 1;  // elements in one step of the last dimension
  for (USHORT d = 1; d < psa->cDims; ++d) others *= psa->rgsabound[d].cElements;
  uint64_t count = psaboundNew->cElements;
  if (count != 0 && others > kMaxDataBytes / count / psa->cbElements) return E_OUTOFMEMORY;
  uint64_t new_cells = others * count;
  uint64_t new_bytes = new_cells * psa->cbElements;

  if (!psa->pvData) {
    SAFEARRAYBOUND old_bound = psa->rgsabound[0];
    psa->rgsabound[0] = *psaboundNew;
    HRESULT hr = SafeArrayAllocData(psa);
    if (FAILED(hr)) psa->rgsabound[0] = old_bound;
    return hr;
  }
  if (new_cells < old_cells) {
    ReleaseElements(psa, psa->pvData, new_cells, old_cells - new_cells);
  }
  void* data = std::realloc(psa->pvData, new_bytes ? new_bytes : 1);
  if (!data) {
    // Shrinking never gets here in practice; growing leaves the array as it was.
    return E_OUTOFMEMORY;
  }
  if (new_cells > old_cells) {
    std::memset(static_cast<char*>(data) + old_cells * psa->cbElements, 0,
                (new_cells - old_cells) * psa->cbElements);
  }
  psa->pvData = data;
  psa->rgsabound[0] = *psaboundNew;
  return S_OK;
}
