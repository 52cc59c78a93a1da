// After an error end, the input is put back as it was before the run: the
// list so far gives way to the backup's bytes again.
#ifndef VORTELAN_FAILURE_PUT_BACK_H_
#define VORTELAN_FAILURE_PUT_BACK_H_

#include "convert/runtime.h"
#include "platform/dos.h"
#include "textfile/text_files.h"

namespace vt {

enum class PutBack {
  kNothing,     // the input was never opened for writing
  kUnchanged,   // it holds what it held before the run
  kFromBackup,  // it held an interrupted list and now holds the backup's data
  kFailed,      // it could not be put back: the backup holds the data
  kNoBackup,    // another program changed the backup and no whole copy is left
};

// File 2 is let go unwritten; where anything of it had reached the disk
// (or the input held an interrupted list), the backup's bytes are written
// into the input from its start, the rest cut off and all of it committed,
// by the program's own DOS reads and writes. Errors met on the way
// (critical errors and traps included) make it kFailed; none is raised.
PutBack put_back_input(Dos& dos, TextFiles& files, const InputKeeping& keeping);

// The one line that tells where the data is, after the report.
void report_put_back(Dos& dos, PutBack outcome, const InputKeeping& keeping);

}  // namespace vt

#endif  // VORTELAN_FAILURE_PUT_BACK_H_
