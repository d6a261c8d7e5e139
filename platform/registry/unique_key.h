// The one owner of an open registry key inside the platform: closed when the holder goes.
#pragma once

#include <platform/registry.h>

#include <utility>

namespace platform::registry {

class UniqueKey {
 public:
  UniqueKey() = default;
  explicit UniqueKey(HKEY h) : h_(h) {}
  UniqueKey(UniqueKey&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  UniqueKey& operator=(UniqueKey&& o) noexcept {
    reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  UniqueKey(const UniqueKey&) = delete;
  UniqueKey& operator=(const UniqueKey&) = delete;
  ~UniqueKey() { reset(); }

  HKEY get() const { return h_; }
  // For an out-parameter: closes what was held first.
  HKEY* put() {
    reset();
    return &h_;
  }
  void reset(HKEY h = nullptr) {
    if (h_) RegCloseKey(h_);
    h_ = h;
  }

 private:
  HKEY h_ = nullptr;
};

}  // namespace platform::registry
