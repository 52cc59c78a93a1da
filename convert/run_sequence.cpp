// Stub.
#include "convert/run_sequence.h"

#include <cstdlib>

namespace vt {
void run_sequence(Runtime&) {
  std::abort();
}
}  // namespace vt
