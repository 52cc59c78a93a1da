// The output column of written text: 0 after a CR, one more for every byte
// from 20h up; other control bytes leave it where it is. Files and the
// console both keep it.
#ifndef VORTELAN_TEXTFILE_OUTPUT_COLUMN_H_
#define VORTELAN_TEXTFILE_OUTPUT_COLUMN_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vt {

inline int next_output_column(int column, uint8_t b) {
  return b == 0x0D ? 0 : column + (b >= 0x20);
}

// Bits set at the bytes of the eight at p that are below 20h: those with
// none of their top three bits set.
inline uint64_t control_bytes_of_eight(const uint8_t* p) {
  constexpr uint64_t kTopBits = 0x8080808080808080ull;
  uint64_t x;
  std::memcpy(&x, p, 8);
  return ~(x | (x << 1) | (x << 2)) & kTopBits;
}

// Texts without control bytes, the usual ones, are looked at eight bytes
// at a time (the last few as the last eight).
inline int advance_output_column(int column, const uint8_t* p, size_t n) {
  uint64_t controls = 0;
  if (n >= 8) {
    for (size_t k = 0; k + 8 <= n; k += 8) controls |= control_bytes_of_eight(p + k);
    controls |= control_bytes_of_eight(p + n - 8);
  } else {
    for (size_t k = 0; k < n; ++k) controls |= p[k] < 0x20;
  }
  if (controls == 0) return column + static_cast<int>(n);
  for (size_t k = 0; k < n; ++k) column = next_output_column(column, p[k]);
  return column;
}

}  // namespace vt

#endif  // VORTELAN_TEXTFILE_OUTPUT_COLUMN_H_
