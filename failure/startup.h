// Start-up: the checks and settings that come before the program's
// statements, in their fixed order.
#ifndef VORTELAN_FAILURE_STARTUP_H_
#define VORTELAN_FAILURE_STARTUP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/traps.h"
#include "platform/dos.h"
#include "runtime/runtime.h"

namespace vt {

// What start-up found and decided. Filled step by step, so that after a
// refusal it tells how much was changed and has to be put back.
struct StartState {
  DosVersion version;
  // Until start-up fixes them, neither handle counts as the console: an
  // error met before then must not wait for a key that may never come.
  ConsoleFlags flags{true, true};
  size_t string_space = 0;
  std::optional<Vectors> start_vectors;  // set once the program's handlers are in
  Vectors own_vectors;
  std::optional<bool> start_break_check;    // set once checking is switched off
  std::shared_ptr<EndRequest> end_request;  // set with the handlers
};

// Runs start-up up to the statements. A DOS older than 2.00 ends the run
// here, silently; the refusals and a missing string space are raised.
void start_up(Dos& dos, StartState& state);

}  // namespace vt

#endif  // VORTELAN_FAILURE_STARTUP_H_
