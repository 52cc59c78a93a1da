/*
 * Swaps DOS vectors and break checking between start and own state.
 */
#include "runtime/runtime.h"

namespace vt {

void restore_start_state(Runtime& rt) {
  // Before the vectors, mirroring the install: the flag changes under own vectors.
  rt.dos.set_break_check(rt.start_break_check);
  rt.dos.set_vectors(rt.start_vectors);
}

void install_own_state(Runtime& rt) {
  rt.dos.set_vectors(rt.own_vectors);
  rt.dos.set_break_check(false);
}

}  // namespace vt
