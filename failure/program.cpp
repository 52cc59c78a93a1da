// Stub until start-up and the end sequence land.
#include "failure/program.h"

#include <cstdlib>

namespace vt {
void run_program(Dos&, const Statements&) {
  std::abort();
}
void restore_start_state(Runtime&) {
  std::abort();
}
void install_own_state(Runtime&) {
  std::abort();
}
uint8_t exit_status(uint16_t) {
  std::abort();
}
}  // namespace vt
