// Control bytes, those below 20h: the usual text has none, so the line
// read and the output column look for the first one a block at a time.
#ifndef VORTELAN_TEXTFILE_CONTROL_BYTES_H_
#define VORTELAN_TEXTFILE_CONTROL_BYTES_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vt {

// Position of the first byte below 20h, or n. Eight bytes at a time: a
// byte is below 20h when none of its top three bits is set.
inline size_t first_control(const uint8_t* p, size_t n) {
  constexpr uint64_t kTopBits = 0x8080808080808080ull;
  size_t k = 0;
#ifdef __SSE2__
  // Sixteen at a time where the machine has it: a byte is below 20h when
  // it is its own minimum with 1Fh.
  const __m128i below = _mm_set1_epi8(0x1F);
  for (; k + 16 <= n; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    int low = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, below), x));
    if (low != 0) return k + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(low)));
  }
#endif
  for (; k + 8 <= n; k += 8) {
    uint64_t x;
    std::memcpy(&x, p + k, 8);
    uint64_t low = ~(x | (x << 1) | (x << 2)) & kTopBits;
    if (low != 0) return k + static_cast<size_t>(std::countr_zero(low) >> 3);
  }
  for (; k < n; ++k) {
    if (p[k] < 0x20) return k;
  }
  return n;
}

}  // namespace vt

#endif  // VORTELAN_TEXTFILE_CONTROL_BYTES_H_
