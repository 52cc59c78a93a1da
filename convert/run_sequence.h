// The program's statements: from the title box to the summary.
#ifndef VORTELAN_CONVERT_RUN_SEQUENCE_H_
#define VORTELAN_CONVERT_RUN_SEQUENCE_H_

#include "failure/runtime.h"

namespace vt {

void run_sequence(Runtime& rt);

}  // namespace vt

#endif  // VORTELAN_CONVERT_RUN_SEQUENCE_H_
