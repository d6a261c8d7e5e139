// The fuzz targets' reader of their input: front to back, and past its end every read gives zeros.
#pragma once

#include <platform.h>

#include <cstdint>
#include <string>

namespace fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return static_cast<int32_t>(v);
  }
  // A length byte (255: no text) and that many bytes.
  const char* Text(std::string& keep) {
    const uint8_t n = Byte();
    if (n == 255) return nullptr;
    keep.clear();
    for (uint8_t i = 0; i < n; ++i) keep += static_cast<char>(Byte());
    return keep.c_str();
  }
  // A length byte (255: NULL) and that many UTF-16 code units, any of them: lone surrogates, NULs.
  BSTR TextAsBstr() {
    const uint8_t n = Byte();
    return n == 255 ? nullptr : Units(n);
  }
  // The rest as UTF-16 code units.
  BSTR RestAsBstr() { return Units((m_size - m_at) / 2); }
  std::string Rest() {
    std::string rest(reinterpret_cast<const char*>(m_data + m_at), m_size - m_at);
    m_at = m_size;
    return rest;
  }

 private:
  BSTR Units(size_t count) {
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(count));
    for (size_t i = 0; i < count; ++i) text[i] = static_cast<OLECHAR>(Byte() | Byte() << 8);
    return text;
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

}  // namespace fuzz
