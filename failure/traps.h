// The processor trap handlers: divide error (INT 00h) and overflow
// (INT 04h) become numbered errors at the place of the trap.
#ifndef VORTELAN_FAILURE_TRAPS_H_
#define VORTELAN_FAILURE_TRAPS_H_

#include <memory>

#include "platform/dos.h"

namespace vt {

TrapHandler make_divide_handler();    // error 11 "Division by zero"
TrapHandler make_overflow_handler();  // 6 "Overflow" from the statements, 5 from a step

// The host's request to end the run, shared by its handler and the end
// sequence.
struct EndRequest {
  bool ending = false;  // the end sequence has begun: the request is only noted
  bool asked = false;
};

// Raises kCodeTerminated while the statements run, so the run ends through
// the end sequence as an error end does; once it is ending, notes it.
TerminationHandler make_termination_handler(std::shared_ptr<EndRequest> request);

}  // namespace vt

#endif  // VORTELAN_FAILURE_TRAPS_H_
