// The looks that the files the run holds are still the ones the backup
// check compared: once the input is opened for writing, before anything is
// cut, and again before the summary. Either raises 75.
#ifndef VORTELAN_CONVERT_HELD_FILES_H_
#define VORTELAN_CONVERT_HELD_FILES_H_

#include "runtime/run_files.h"
#include "runtime/runtime.h"

namespace vt {

// Just after file 2 is opened for writing, before anything is cut: it must
// be the file the check compared, with the length and modification time it
// had then (an editor that saved by rename, an append): otherwise 75.
void check_open_for_writing(Runtime& rt, const RunFiles& files);

// Before the summary: raises 75 unless the backup name still holds the
// file, length and times that the check compared, and the input name still
// reaches the file the run wrote.
void check_files_kept(Runtime& rt, const RunFiles& files);

}  // namespace vt

#endif  // VORTELAN_CONVERT_HELD_FILES_H_
