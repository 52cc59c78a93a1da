// The backup's whole life: its name, what is done to an old one before the
// copy, the copy command and the interpreter that runs it, then the file
// the copy made, given the input's rights, checked against the input,
// kept as the check found it and committed. The looks that the files are
// still the ones it compared are in held_files.h.
#ifndef VORTELAN_CONVERT_BACKUP_H_
#define VORTELAN_CONVERT_BACKUP_H_

#include <string_view>

#include "base/string_space.h"
#include "platform/dos.h"
#include "runtime/run_files.h"
#include "runtime/runtime.h"

namespace vt {

// The most that the command interpreter can be handed as a command.
constexpr size_t kMaxCommandLength = kInterpreterCommandMax;

// The input name less its last four characters, then ".BAK". Raises 5 for
// a name shorter than four characters.
void form_backup_name(std::string_view input, Text& backup);

// Raises 64 where the backup name is outside the input's folder: the last
// four characters of the input name held a separator or the drive's colon
// (SUB\A.B gives SUB.BAK). A device passes.
void refuse_backup_elsewhere(std::string_view input);

// "copy INPUT BACKUP>nul". Raises 64 when the input name holds a character
// that the interpreter would read as a separator, switch, wildcard,
// redirection or pipe; where COMSPEC names cmd.exe, also one that cmd.exe
// reads as its own (& ^ ( ) % !).
void form_copy_command(Dos& dos, std::string_view input, std::string_view backup, Text& command);

// Before the copy, an existing backup: one that is more open than the
// input is removed, so that the copy makes a new file; one that the run
// owns and that is read-only is made writable, or the run stops with 75.
void prepare_backup(Runtime& rt, RunFiles& files);

// Runs `command` through the interpreter that COMSPEC names, with the
// vectors and Ctrl-Break state found at start in force. Raises 5 for a
// command that is too long or an interpreter that cannot be started, 7
// when DOS has too little memory to start it.
void run_copy_command(Runtime& rt, std::string_view command);

// After the copy, through the backup's lock handle: the input's rights,
// and no read-only attribute carried over.
void give_backup_rights(Runtime& rt, const RunFiles& files);

// File 1, opened by the backup's name, must be the file the run holds:
// otherwise 75.
void check_file1(Runtime& rt, const RunFiles& files);

// Stops the run with 75 unless the backup's bytes are the input's, both
// read through the handles the run holds; with `compare` false (the run
// finishes an interrupted one from the backup) nothing is compared. Either
// way, what the two are now (identity, length, modification and change
// time) is kept as what the check compared. A device as the input passes.
void check_backup(Runtime& rt, RunFiles& files, bool compare);

// Commits file 1, the backup, with its folder: whatever made the copy, it
// is on the disk before the input is opened for writing.
void commit_backup(Runtime& rt);

}  // namespace vt

#endif  // VORTELAN_CONVERT_BACKUP_H_
