// BSTR allocation. Layout: a 4-byte block tag, the 4-byte byte length, the data, then a 2-byte
// NUL; the BSTR points at the data, which so stays 8-byte aligned.
//
// Small blocks go through a per-thread cache of freed blocks, because strings are made and
// dropped at a high rate across every interface call. Blocks of a huge page and more are mappings
// of their own, advised to take huge pages: a long text then costs a page fault per 2 MB rather
// than per 4 KB, and grows by moving its pages rather than copying them. The tag says which cache
// size class a block has, or that it is a mapping (0: neither); a block may be freed on any thread.
#include <platform/oleauto.h>

#include <sys/mman.h>

#include <cstdint>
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

constexpr UINT kMappedTag = 0xFFFFFFFF;
constexpr uint64_t kHugePage = 2u << 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kMappedFrom = UINT64_MAX;  // the sanitizer sees only what malloc hands out
#else
constexpr uint64_t kMappedFrom = kHugePage;
#endif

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

// The size of the block that holds a string of `bytes` bytes; one spare byte so that an odd byte
// length is still followed by a whole 2-byte NUL.
inline uint64_t BlockSize(uint64_t bytes) { return kHeader + bytes + 3; }

// The tag of a block of `total` bytes: its cache class, a mapping, or 0.
UINT TagFor(uint64_t total) {
  const size_t cls = (total - 1) / kGranule;
  if (cls < kCachedClasses) return static_cast<UINT>(cls + 1);
  return total >= kMappedFrom ? kMappedTag : 0;
}

// Whole huge pages: the kernel then starts the mapping on a huge-page boundary, and every page of
// it can be huge.
inline uint64_t MappingSize(uint64_t total) { return (total + kHugePage - 1) & ~(kHugePage - 1); }

char* MapBlock(uint64_t total) {
  void* block = mmap(nullptr, MappingSize(total), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  madvise(block, MappingSize(total), MADV_HUGEPAGE);  // advice only: without huge pages the mapping still serves
  return static_cast<char*>(block);
}

char* AllocBlock(uint64_t total, UINT* tag) {
  *tag = TagFor(total);
  if (*tag == kMappedTag) return MapBlock(total);
  if (*tag == 0) return static_cast<char*>(std::malloc(total));
  const size_t cls = *tag - 1;
  if (FreeBlock* b = t_cache.heads[cls]) {
    t_cache.heads[cls] = b->next;
    --t_cache.counts[cls];
    return reinterpret_cast<char*>(b);
  }
  return static_cast<char*>(std::malloc((cls + 1) * kGranule));
}

// A block of `total` bytes with the contents of one of the same tag, in its place where it can be:
// a cache class's block has the room already, realloc keeps heap blocks and mremap moves a
// mapping's pages, so that a string grown step by step costs what its final length does.
char* ResizeBlock(char* block, UINT tag, uint64_t oldTotal, uint64_t total) {
  if (tag == kMappedTag) {
    void* moved = mremap(block, MappingSize(oldTotal), MappingSize(total), MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : static_cast<char*>(moved);
  }
  if (tag == 0) return static_cast<char*>(std::realloc(block, total));
  return block;
}

void FreeBlockOf(char* block) {
  UINT tag, len;
  std::memcpy(&tag, block, sizeof(UINT));
  if (tag == kMappedTag) {
    std::memcpy(&len, block + kHeader - sizeof(UINT), sizeof(UINT));
    munmap(block, MappingSize(BlockSize(len)));
    return;
  }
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
inline UINT TagOf(BSTR bstr) {
  UINT tag;
  std::memcpy(&tag, BlockOf(bstr), sizeof(UINT));
  return tag;
}
inline UINT ByteLenOf(BSTR bstr) {
  UINT len;
  std::memcpy(&len, reinterpret_cast<char*>(bstr) - sizeof(UINT), sizeof(UINT));
  return len;
}

// The block's byte length and terminator, after its tag; the string it holds.
BSTR Terminate(char* block, uint64_t bytes) {
  UINT len = static_cast<UINT>(bytes);
  std::memcpy(block + kHeader - sizeof(UINT), &len, sizeof(UINT));
  char* data = block + kHeader;
  data[bytes] = 0;
  data[bytes + 1] = 0;
  data[bytes + 2] = 0;
  return reinterpret_cast<BSTR>(data);
}

// A string of `bytes` bytes, terminated; contents copied from `src` when given, else left as
// they are.
BSTR AllocBytes(const void* src, uint64_t bytes) {
  if (bytes > kMaxBytes) return nullptr;
  UINT tag = 0;
  char* block = AllocBlock(BlockSize(bytes), &tag);
  if (!block) return nullptr;
  std::memcpy(block, &tag, sizeof(UINT));
  if (src) std::memcpy(block + kHeader, src, bytes);
  return Terminate(block, bytes);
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
  if (!src && old && bytes <= kMaxBytes && TagOf(old) == TagFor(BlockSize(bytes))) {
    char* block = ResizeBlock(BlockOf(old), TagOf(old), BlockSize(ByteLenOf(old)), BlockSize(bytes));
    if (!block) return FALSE;
    *pbstr = Terminate(block, bytes);
    return TRUE;
  }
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
