// Copies of a few bytes, the usual size of a data line, without a call.
#ifndef VORTELAN_BASE_BYTE_COPY_H_
#define VORTELAN_BASE_BYTE_COPY_H_

#include <cstddef>
#include <cstring>

namespace vt {

// Bytes [0, w) and [n - w, n) of n, from w <= n <= 2w: loaded, then stored.
template <size_t w>
[[gnu::always_inline]] inline void copy_ends(void* to, const void* from, size_t n) {
  char head[w];
  char tail[w];
  std::memcpy(head, from, w);
  std::memcpy(tail, static_cast<const char*>(from) + n - w, w);
  std::memcpy(to, head, w);
  std::memcpy(static_cast<char*>(to) + n - w, tail, w);
}

[[gnu::always_inline]] inline void copy_few_bytes(void* to, const void* from, size_t n) {
  if (n >= 16) {
    if (n > 32) {
      std::memcpy(to, from, n);
    } else {
      copy_ends<16>(to, from, n);
    }
  } else if (n >= 8) {
    copy_ends<8>(to, from, n);
  } else if (n >= 4) {
    copy_ends<4>(to, from, n);
  } else if (n >= 2) {
    copy_ends<2>(to, from, n);
  } else if (n == 1) {
    *static_cast<char*>(to) = *static_cast<const char*>(from);
  }
}

}  // namespace vt

#endif  // VORTELAN_BASE_BYTE_COPY_H_
