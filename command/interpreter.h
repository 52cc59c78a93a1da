// The command interpreter: runs one command line of the form "/C command"
// over the DOS services, as the program's backup step needs it.
#ifndef VORTELAN_COMMAND_INTERPRETER_H_
#define VORTELAN_COMMAND_INTERPRETER_H_

#include <string_view>

#include "platform/dos.h"

namespace vt {

// Runs the command tail `tail` ("/C copy A B>nul"). Returns 0 when the
// command succeeded, 1 when it failed.
int run_interpreter(Dos& dos, std::string_view tail);

}  // namespace vt

#endif  // VORTELAN_COMMAND_INTERPRETER_H_
