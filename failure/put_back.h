// After an error end, the input is put back as it was before the run: the
// list so far gives way to the backup's bytes again.
#ifndef VORTELAN_FAILURE_PUT_BACK_H_
#define VORTELAN_FAILURE_PUT_BACK_H_

#include "convert/handover.h"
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
// by the program's own DOS reads and writes through the handles the run
// holds: the file it cut, never a file by its name, and the file the
// backup check compared. Errors met on the way (critical errors and traps
// included) make it kFailed; none is raised.
PutBack put_back_input(Dos& dos, TextFiles& files, const Handover& handover);

// Whether the input is as it was: the journal's claim then ends with it.
bool put_back_whole(PutBack outcome);

// The one line that tells where the data is, after the report.
void report_put_back(Dos& dos, PutBack outcome, const InputKeeping& keeping);

}  // namespace vt

#endif  // VORTELAN_FAILURE_PUT_BACK_H_
