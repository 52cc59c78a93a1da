// Stub until the interpreter lands.
#include "platform/interpreter.h"

#include <cstdlib>

namespace vt {
int run_interpreter(Dos&, std::string_view) {
  std::abort();
}
}  // namespace vt
