// HGLOBAL memory blocks and the in-memory IStream over them.
#include <platform/com.h>
#include <platform/sync.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "com/ref_counted.h"

namespace {

// An HGLOBAL points at this header; the block's bytes follow in their own allocation so that
// GlobalReAlloc keeps the handle.
struct GlobalBlock {
  uint32_t magic;
  // Counts GlobalLock calls, for the result of GlobalUnlock; resizing and freeing do not consult
  // it.
  std::atomic<LONG> locks;
  std::mutex mutex;  // guards data and size against a concurrent resize
  unsigned char* data;
  SIZE_T size;
};
// Marks a block as live: GlobalAlloc sets it, BlockOf checks it and GlobalFree clears it.
constexpr uint32_t kMagic = 0x47424c4b;

GlobalBlock* BlockOf(HGLOBAL h) {
  auto* b = static_cast<GlobalBlock*>(h);
  return b && b->magic == kMagic ? b : nullptr;
}

class HGlobalStream final : public platform::com::RefCounted<IStream, &IID_ISequentialStream, &IID_IStream> {
 public:
  HGlobalStream(HGLOBAL h, bool deleteOnRelease) : h_(h), deleteOnRelease_(deleteOnRelease) {}
  ~HGlobalStream() override {
    // Without deleteOnRelease the block outlives the stream, and whoever holds the handle must
    // free it.
    if (deleteOnRelease_) GlobalFree(h_);
  }

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    GlobalBlock* b = BlockOf(h_);
    // Lock order is the block first, then the stream's own mutex_. Read, Write and Seek must agree
    // on it, or two threads could deadlock.
    std::lock_guard<std::mutex> lock(b->mutex);
    std::lock_guard<std::mutex> self(mutex_);
    ULONG n = 0;
    // The position may lie past the end after a Seek or a shrink, so it is compared before
    // subtracting; the difference is unsigned. With size 10, position 8 and cb 5, this reads 2
    // bytes; at the end it reads 0 and still returns S_OK.
    if (pos_ < b->size) n = static_cast<ULONG>(std::min<ULONGLONG>(cb, b->size - pos_));
    if (n) std::memcpy(pv, b->data + pos_, n);
    pos_ += n;
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (pcbWritten) *pcbWritten = 0;
    GlobalBlock* b = BlockOf(h_);
    std::lock_guard<std::mutex> lock(b->mutex);
    std::lock_guard<std::mutex> self(mutex_);
    // Grows to exactly the end of the write: size 10, position 8 and cb 5 give 13. If the position
    // was past the end, Resize has zeroed the gap.
    if (pos_ + cb > b->size) {
      if (!Grow(*b, pos_ + cb)) return STG_E_MEDIUMFULL;
    }
    if (cb) std::memcpy(b->data + pos_, pv, cb);
    pos_ += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
    GlobalBlock* b = BlockOf(h_);
    std::lock_guard<std::mutex> lock(b->mutex);
    std::lock_guard<std::mutex> self(mutex_);
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(pos_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(b->size); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target = base + move.QuadPart;
    // A target before the start fails and leaves the position alone; one past the end is allowed.
    // From the end of a 10-byte block, a move of -3 gives 7.
    if (target < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<ULONGLONG>(target);
    if (newPos) newPos->QuadPart = pos_;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    GlobalBlock* b = BlockOf(h_);
    std::lock_guard<std::mutex> lock(b->mutex);
    // Stream sizes are capped at 32 bits, as in Grow. The position is not moved, even when the new
    // size is below it.
    if (size.QuadPart > 0xFFFFFFFFull) return STG_E_MEDIUMFULL;
    return Resize(*b, size.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
  }
  STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    if (!pstm) return STG_E_INVALIDPOINTER;
    ULONGLONG left = cb.QuadPart, read = 0, written = 0;
    unsigned char buf[4096];
    while (left) {
      ULONG got = 0;
      // Read takes and drops its locks on each round, so none is held during the target's Write;
      // copying to a stream over the same block would otherwise deadlock. A copy of 10000 bytes
      // goes as 4096, 4096 and 1808.
      HRESULT hr = Read(buf, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof buf)), &got);
      if (FAILED(hr)) return hr;
      // The source ran out before cb bytes, which ends the copy without an error.
      if (!got) break;
      read += got;
      ULONG put = 0;
      hr = pstm->Write(buf, got, &put);
      written += put;
      if (FAILED(hr)) return hr;
      left -= got;
    }
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return S_OK;
  }
  // Writes reach the block at once, so there is nothing to commit.
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP Stat(STATSTG* st, DWORD) override {
    if (!st) return STG_E_INVALIDPOINTER;
    *st = STATSTG{};
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = GlobalSize(h_);
    st->grfMode = STGM_READWRITE;
    return S_OK;
  }
  STDMETHODIMP Clone(IStream** ppstm) override { return E_NOTIMPL; }

  HGLOBAL handle() const { return h_; }

 private:
  static bool Resize(GlobalBlock& b, ULONGLONG size) {
    // The caller holds b.mutex. At least 1 byte is requested, because realloc to 0 may return null
    // and would look like a failure. On a real failure the old bytes and size stay as they were.
    void* p = std::realloc(b.data, size ? size : 1);
    if (!p) return false;
    b.data = static_cast<unsigned char*>(p);
    // Clears just the added tail: growing from 10 to 16 zeroes 6 bytes.
    if (size > b.size) std::memset(b.data + b.size, 0, size - b.size);
    b.size = size;
    return true;
  }
  static bool Grow(GlobalBlock& b, ULONGLONG needed) {
    if (needed > 0xFFFFFFFFull) return false;
    return Resize(b, needed);
  }

  HGLOBAL h_;                   // read-only after construction
  bool deleteOnRelease_;        // read-only after construction
  std::mutex mutex_;            // guards pos_
  ULONGLONG pos_ = 0;
};

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  // The bytes are zeroed whatever uFlags says, and a 0-byte block still gets a real allocation.
  void* data = std::calloc(dwBytes ? dwBytes : 1, 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* b = new GlobalBlock;
  b->magic = kMagic;
  b->locks = 0;
  b->data = static_cast<unsigned char*>(data);
  b->size = dwBytes;
  return b;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT) {
  GlobalBlock* b = BlockOf(hMem);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(b->mutex);
  void* p = std::realloc(b->data, dwBytes ? dwBytes : 1);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->data = static_cast<unsigned char*>(p);
  if (dwBytes > b->size) std::memset(b->data + b->size, 0, dwBytes - b->size);
  b->size = dwBytes;
  // The header stays where it is, so the handle is unchanged, but the bytes may have moved: a
  // pointer from an earlier GlobalLock must be fetched again.
  return hMem;
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  GlobalBlock* b = BlockOf(hMem);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++b->locks;
  std::lock_guard<std::mutex> lock(b->mutex);
  return b->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
  GlobalBlock* b = BlockOf(hMem);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // After two locks, the first unlock returns TRUE and the second FALSE. An extra unlock leaves
  // the count at 0.
  LONG left = b->locks > 0 ? --b->locks : 0;
  // FALSE also reports a bad handle, so the last error is cleared to let callers tell the two
  // apart.
  SetLastError(NO_ERROR);
  return left > 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  if (!hMem) return nullptr;
  GlobalBlock* b = BlockOf(hMem);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    // Success returns null; getting the handle back means it was not freed.
    return hMem;
  }
  b->magic = 0;
  std::free(b->data);
  delete b;
  return nullptr;
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
  GlobalBlock* b = BlockOf(hMem);
  if (!b) {
    // An empty block also yields 0; the error code is set just for a bad handle.
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> lock(b->mutex);
  return b->size;
}

HRESULT STDAPICALLTYPE CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
  if (!ppstm) return E_INVALIDARG;
  *ppstm = nullptr;
  if (hGlobal && !BlockOf(hGlobal)) return E_INVALIDARG;
  // If fDeleteOnRelease is false, even a block made here stays behind after the stream; the caller
  // gets it through GetHGlobalFromStream and frees it.
  HGLOBAL h = hGlobal ? hGlobal : GlobalAlloc(GMEM_MOVEABLE, 0);
  if (!h) return E_OUTOFMEMORY;
  // A fresh block belongs to the stream alone; an empty one the caller gave starts at size 0 too.
  *ppstm = new HGlobalStream(h, fDeleteOnRelease != FALSE);
  return S_OK;
}

HRESULT STDAPICALLTYPE GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
  if (!pstm || !phglobal) return E_INVALIDARG;
  *phglobal = nullptr;
  // Only our own streams have one; the vtable tells them apart without a private interface.
  auto* s = dynamic_cast<HGlobalStream*>(pstm);
  if (!s) return E_INVALIDARG;
  *phglobal = s->handle();
  return S_OK;
}
