// The program's statements, from the title box to the summary, as six
// phases in their order (run_sequence.cpp reads top to bottom as them):
// take the name; refuse before the copy; look at what an earlier run left;
// make the backup safe; convert into the input; confirm and summarise.
#ifndef VORTELAN_CONVERT_RUN_SEQUENCE_H_
#define VORTELAN_CONVERT_RUN_SEQUENCE_H_

#include "runtime/runtime.h"

namespace vt {

// The name from the command tail, or typed at the prompt when that is empty.
void run_sequence(Runtime& rt);
// The same run with every statement of the conversion loop taken as it is
// written, none by its usual case in place: the reference that the usual
// run is held to.
void run_sequence_by_statements(Runtime& rt);

}  // namespace vt

#endif  // VORTELAN_CONVERT_RUN_SEQUENCE_H_
