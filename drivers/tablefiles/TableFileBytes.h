// Little-endian integers as the dBASE and Paradox table files store them in their
// headers and records, read from and written to raw bytes.
#pragma once

#include <cstdint>

namespace sorbelin {

inline uint16_t Word(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Long(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void PutWord(unsigned char* p, uint32_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
}
inline void PutLong(unsigned char* p, uint32_t value) {
  PutWord(p, value);
  PutWord(p + 2, value >> 16);
}

}  // namespace sorbelin
