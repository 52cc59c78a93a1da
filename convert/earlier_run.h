// What an earlier run left in the input, looked at before the copy: an
// interrupted list, to be finished from the backup instead of copied over
// it, or a finished one, which must not be converted again.
#ifndef VORTELAN_CONVERT_EARLIER_RUN_H_
#define VORTELAN_CONVERT_EARLIER_RUN_H_

#include <string_view>

#include "runtime/run_files.h"
#include "runtime/runtime.h"

namespace vt {

enum class EarlierRun {
  kNone,         // the input is data (or nothing to look at): a run as usual
  kInterrupted,  // the start of the backup's list, then nothing or NUL bytes only
};

// Only an input that begins like a list, or is empty or all NUL bytes, is
// compared, and only beside an existing backup: the backup's list, made by
// the conversion's own line rules (file 1, closed again), against the
// input's bytes, a block at a time. An empty or all-NUL input counts as
// interrupted only beside a backup that is not empty. An input that is
// exactly the backup's list says so on one line and raises 58. File
// errors other than a missing backup, critical errors and traps raise as
// usual; nothing is written.
EarlierRun check_earlier_run(Runtime& rt, const RunFiles& files);

}  // namespace vt

#endif  // VORTELAN_CONVERT_EARLIER_RUN_H_
