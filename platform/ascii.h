// ASCII letter case, as DOS folds names: only a to z and A to Z.
#ifndef VORTELAN_PLATFORM_ASCII_H_
#define VORTELAN_PLATFORM_ASCII_H_

#include <cstddef>
#include <string_view>

namespace vt {

inline char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace vt

#endif  // VORTELAN_PLATFORM_ASCII_H_
