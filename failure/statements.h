// The program's own statements, as the run as a whole runs them.
#ifndef VORTELAN_FAILURE_STATEMENTS_H_
#define VORTELAN_FAILURE_STATEMENTS_H_

#include "answer/command_tail.h"
#include "answer/prompted_answer.h"
#include "convert/run_sequence.h"
#include "convert/runtime.h"

namespace vt {

// Where the program takes the name: from the command tail or, when that is
// empty, from the prompted answer.
inline constexpr NameSources kProgramNames{command_tail_text, prompted_answer,
                                           command_tail_as_given};

// The run sequence with those names.
void program_statements(Runtime& rt);

}  // namespace vt

#endif  // VORTELAN_FAILURE_STATEMENTS_H_
