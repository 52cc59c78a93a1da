// Stub until the catalogue lands.
#include "failure/catalogue.h"

#include <cstdlib>

namespace vt {
std::string_view catalogue_text(uint16_t) {
  std::abort();
}
std::string_view message_for(uint16_t) {
  std::abort();
}
}  // namespace vt
