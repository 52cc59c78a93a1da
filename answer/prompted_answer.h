// The name of the file to convert as the user types it at the prompt.
#ifndef VORTELAN_ANSWER_PROMPTED_ANSWER_H_
#define VORTELAN_ANSWER_PROMPTED_ANSWER_H_

#include "base/string_space.h"
#include "runtime/runtime.h"

namespace vt {

// Reads one typed answer (or one line of redirected standard input) into
// `var`, asking again after "Redo from start" until it is accepted. The
// break keys and the end of redirected input end the run.
void prompted_answer(Runtime& rt, Text& var);

}  // namespace vt

#endif  // VORTELAN_ANSWER_PROMPTED_ANSWER_H_
