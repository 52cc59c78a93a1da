// The name of the file to convert: the command-tail text and the prompted answer.
#ifndef VORTELAN_ANSWER_ANSWER_H_
#define VORTELAN_ANSWER_ANSWER_H_

#include <string>

#include "failure/runtime.h"
#include "failure/string_space.h"
#include "platform/dos.h"

namespace vt {

// The command tail less its leading spaces, a to z made capitals. Reads the
// tail afresh on every call.
std::string command_tail_text(Dos& dos);

// Reads one typed answer (or one line of redirected standard input) into
// `var`, asking again after "Redo from start" until it is accepted. The
// break keys and the end of redirected input end the run.
void prompted_answer(Runtime& rt, Text& var);

}  // namespace vt

#endif  // VORTELAN_ANSWER_ANSWER_H_
