// Stub until the tables land.
#include "platform/cp437.h"

#include <cstdlib>

namespace vt {
char32_t cp437_glyph(uint8_t) {
  std::abort();
}
char32_t cp437_char(uint8_t) {
  std::abort();
}
std::optional<uint8_t> cp437_from_unicode(char32_t) {
  std::abort();
}
std::string cp437_to_utf8(std::string_view) {
  std::abort();
}
std::optional<std::string> utf8_to_cp437(std::string_view) {
  std::abort();
}
std::string cp437_glyphs_to_utf8(std::string_view) {
  std::abort();
}
}  // namespace vt
