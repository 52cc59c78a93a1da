/*
 * Fixes the name sources, so run_program gets a function needing only a Runtime.
 */
#include "failure/statements.h"

namespace vt {

void program_statements(Runtime& rt) {
  run_sequence(rt, kProgramNames);
}

}  // namespace vt
