#include "failure/traps.h"

#include "base/error.h"
#include "base/reason.h"

namespace vt {

TrapHandler make_divide_handler() {
  return [](bool) { raise_error(kErrDivisionByZero); };
}

TrapHandler make_overflow_handler() {
  // Inside a step the overflow means the step was called with a value it
  // cannot take: that is the step's illegal function call.
  return [](bool in_step) { raise_error(in_step ? kErrIllegalFunction : kErrOverflow); };
}

TerminationHandler make_termination_handler(std::shared_ptr<EndRequest> request) {
  return [request] {
    request->asked = true;
    if (!request->ending) raise_because(kCodeTerminated, Reason{Why::kTerminated});
  };
}

}  // namespace vt
