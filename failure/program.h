// The life of the program: start-up, the statements, and the one end
// sequence that every run goes through.
#ifndef VORTELAN_FAILURE_PROGRAM_H_
#define VORTELAN_FAILURE_PROGRAM_H_

#include <functional>

#include "convert/runtime.h"
#include "platform/dos.h"

namespace vt {

using Statements = std::function<void(Runtime&)>;

// Runs start-up, then `statements`; ends through the end sequence after
// they return (normal end), after an error, or after the break. Never
// returns: the run ends with `dos.terminate`.
[[noreturn]] void run_program(Dos& dos, const Statements& statements);

// Exit status for a code (0 normal end; N for numbered error N; 255 else).
uint8_t exit_status(uint16_t code);

}  // namespace vt

#endif  // VORTELAN_FAILURE_PROGRAM_H_
