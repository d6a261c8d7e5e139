// CHandle: one owned kernel handle (an event), closed when it goes.
#pragma once

#include <platform.h>

namespace ATL {

// As ATL's: copying and assigning hand the handle over, leaving the source empty.
class CHandle {
 public:
  CHandle() noexcept = default;
  CHandle(CHandle& h) noexcept : m_h(h.Detach()) {}
  explicit CHandle(HANDLE h) noexcept : m_h(h) {}
  ~CHandle() { Close(); }

  CHandle& operator=(CHandle& h) noexcept {
    if (this != &h) Attach(h.Detach());
    return *this;
  }

  operator HANDLE() const noexcept { return m_h; }

  // Takes h over, closing what was held before.
  void Attach(HANDLE h) noexcept {
    Close();
    m_h = h;
  }
  HANDLE Detach() noexcept {
    HANDLE h = m_h;
    m_h = nullptr;
    return h;
  }
  void Close() noexcept {
    if (m_h) CloseHandle(Detach());
  }

  HANDLE m_h = nullptr;
};

}  // namespace ATL
