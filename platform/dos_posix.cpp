// Stub until the host layer lands.
#include "platform/dos_posix.h"

#include <cstdlib>

namespace vt {
std::unique_ptr<Dos> make_posix_dos(int, char**) {
  std::abort();
}
}  // namespace vt
