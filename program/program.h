// The life of the program: start-up, the statements, and the one end
// sequence that every run goes through.
#ifndef VORTELAN_PROGRAM_PROGRAM_H_
#define VORTELAN_PROGRAM_PROGRAM_H_

#include <functional>

#include "platform/dos.h"
#include "runtime/runtime.h"

namespace vt {

using Statements = std::function<void(Runtime&)>;

// Runs start-up, then `statements`; ends through the end sequence after
// they return (normal end), after an error, or after the break. Never
// returns: the run ends with `dos.terminate`.
[[noreturn]] void run_program(Dos& dos, const Statements& statements);

}  // namespace vt

#endif  // VORTELAN_PROGRAM_PROGRAM_H_
