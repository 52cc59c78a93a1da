// The processor trap handlers: divide error (INT 00h) and overflow
// (INT 04h) become numbered errors at the place of the trap.
#ifndef VORTELAN_FAILURE_TRAPS_H_
#define VORTELAN_FAILURE_TRAPS_H_

#include "platform/dos.h"

namespace vt {

TrapHandler make_divide_handler();    // error 11 "Division by zero"
TrapHandler make_overflow_handler();  // 6 "Overflow" from the statements, 5 from a step

}  // namespace vt

#endif  // VORTELAN_FAILURE_TRAPS_H_
