// BSTR allocation. Layout: a 4-byte block tag, the 4-byte byte length, the data, then a 2-byte
// NUL; the BSTR points at the data, which so stays 8-byte aligned.
//
// Small blocks go through a per-thread cache of freed blocks, because strings are made and
// dropped at a high rate across every interface call. The tag says which cache size class a
// block has (0: none); a block may be freed on any thread.
#include <platform/oleauto.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHeader = 8;
// Largest byte length whose block size still fits in 32 bits.
constexpr uint64_t kMaxBytes = 0xFFFFFFFFull - kHeader - 2;

constexpr size_t kGranule = 16;
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kCachedClasses = 0;  // let the sanitizer see every free
#else
constexpr size_t kCachedClasses = 16;  // blocks of up to 256 bytes
#endif
constexpr unsigned kBlocksPerClass = 8;

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so that it stays usable while the thread's exit handlers run. Only
// its own thread touches it.
struct ThreadCache {
  FreeBlock* heads[kCachedClasses ? kCachedClasses : 1];
  unsigned char counts[kCachedClasses ? kCachedClasses : 1];
  unsigned char state;  // kUnregistered, kLive or kDrained
};
enum : unsigned char { kUnregistered, kLive, kDrained };
// Initial-exec: libplatform is linked by its hosts, and the general model's __tls_get_addr
// call cost as much as the rest of an allocation.
__attribute__((tls_model("initial-exec"))) thread_local ThreadCache t_cache;

void DrainCache() {
  for (size_t c = 0; c < kCachedClasses; ++c) {
    while (FreeBlock* b = t_cache.heads[c]) {
      t_cache.heads[c] = b->next;
      std::free(b);
    }
    t_cache.counts[c] = 0;
  }
  t_cache.state = kDrained;
}

// Arranges for the cache to be emptied when the thread ends.
void RegisterCache() {
  struct Drainer {
    ~Drainer() { DrainCache(); }
  };
  static thread_local Drainer drainer;
  (void)drainer;
  t_cache.state = kLive;
}

char* AllocBlock(uint64_t total, UINT* tag) {
  size_t cls = (total - 1) / kGranule;
  if (cls < kCachedClasses) {
    *tag = static_cast<UINT>(cls + 1);
    if (FreeBlock* b = t_cache.heads[cls]) {
      t_cache.heads[cls] = b->next;
      --t_cache.counts[cls];
      return reinterpret_cast<char*>(b);
    }
    return static_cast<char*>(std::malloc((cls + 1) * kGranule));
  }
  *tag = 0;
  return static_cast<char*>(std::malloc(total));
}

void FreeBlockOf(char* block) {
  UINT tag;
  std::memcpy(&tag, block, sizeof(UINT));
  if (tag != 0 && t_cache.state != kDrained) {
    if (t_cache.state == kUnregistered) RegisterCache();
    size_t cls = tag - 1;
    if (t_cache.counts[cls] < kBlocksPerClass) {
      FreeBlock* b = reinterpret_cast<FreeBlock*>(block);
      b->next = t_cache.heads[cls];
      t_cache.heads[cls] = b;
      ++t_cache.counts[cls];
      return;
    }
  }
  std::free(block);
}

inline char* BlockOf(BSTR bstr) { return reinterpret_cast<char*>(bstr) - kHeader; }
inline UINT ByteLenOf(BSTR bstr) {
  UINT len;
  std::memcpy(&len, reinterpret_cast<char*>(bstr) - sizeof(UINT), sizeof(UINT));
  return len;
}

// A string of `bytes` bytes, terminated; contents copied from `src` when given, else left as
// they are.
BSTR AllocBytes(const void* src, uint64_t bytes) {
  if (bytes > kMaxBytes) return nullptr;
  // One spare byte so that an odd byte length is still followed by a whole 2-byte NUL.
  UINT tag = 0;
  char* block = AllocBlock(kHeader + bytes + 3, &tag);
  if (!block) return nullptr;
  UINT len = static_cast<UINT>(bytes);
  std::memcpy(block, &tag, sizeof(UINT));
  std::memcpy(block + kHeader - sizeof(UINT), &len, sizeof(UINT));
  char* data = block + kHeader;
  if (src) std::memcpy(data, src, bytes);
  data[bytes] = 0;
  data[bytes + 1] = 0;
  data[bytes + 2] = 0;
  return reinterpret_cast<BSTR>(data);
}

size_t CharLen(const OLECHAR* psz) {
  size_t n = 0;
  while (psz[n]) ++n;
  return n;
}

// Replaces *pbstr by a copy of `bytes` bytes at `src` (which may lie inside *pbstr); with no
// source, the old contents are kept as far as they reach.
INT ReAlloc(BSTR* pbstr, const void* src, uint64_t bytes) {
  if (!pbstr) return FALSE;
  BSTR old = *pbstr;
  BSTR fresh = AllocBytes(src, bytes);
  if (!fresh) return FALSE;
  if (!src && old) {
    uint64_t keep = ByteLenOf(old);
    std::memcpy(fresh, old, keep < bytes ? keep : bytes);
  }
  SysFreeString(old);
  *pbstr = fresh;
  return TRUE;
}

}  // namespace

BSTR WINAPI SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return AllocBytes(psz, uint64_t(CharLen(psz)) * sizeof(OLECHAR));
}

BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  return AllocBytes(strIn, uint64_t(ui) * sizeof(OLECHAR));
}

BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocBytes(psz, len); }

INT WINAPI SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  if (!psz) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  return ReAlloc(pbstr, psz, uint64_t(CharLen(psz)) * sizeof(OLECHAR));
}

INT WINAPI SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  return ReAlloc(pbstr, psz, uint64_t(len) * sizeof(OLECHAR));
}

void WINAPI SysFreeString(BSTR bstrString) {
  if (bstrString) FreeBlockOf(BlockOf(bstrString));
}

UINT WINAPI SysStringLen(BSTR pbstr) { return pbstr ? ByteLenOf(pbstr) / sizeof(OLECHAR) : 0; }

UINT WINAPI SysStringByteLen(BSTR bstr) { return bstr ? ByteLenOf(bstr) : 0; }
