// Stub until the name rules land.
#include "textfile/absolute_name.h"

#include <cstdlib>

namespace vt {
AbsoluteName absolute_name(Dos&, std::string_view) {
  std::abort();
}
int device_code(std::string_view) {
  std::abort();
}
}  // namespace vt
