// The name of the file to convert as the command tail gives it.
#ifndef VORTELAN_ANSWER_COMMAND_TAIL_H_
#define VORTELAN_ANSWER_COMMAND_TAIL_H_

#include <string>

#include "platform/dos.h"

namespace vt {

// The command tail less its leading spaces, a to z made capitals. Reads the
// tail afresh on every call.
std::string command_tail_text(Dos& dos);
// The same text with its letters as typed.
std::string command_tail_as_given(Dos& dos);

}  // namespace vt

#endif  // VORTELAN_ANSWER_COMMAND_TAIL_H_
