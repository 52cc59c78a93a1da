// The looks before the copy, each in its place, that refuse a run rather
// than let it touch a file it does not own or reach the wrong one: the
// names (64), the kinds, links and owners (75), standard output and
// standard error onto the data (55), and a read-only input (75). The
// locks and the claim, between them, are in locks.h and journal.h.
#ifndef VORTELAN_CONVERT_REFUSALS_H_
#define VORTELAN_CONVERT_REFUSALS_H_

#include <string_view>

#include "runtime/run_files.h"
#include "runtime/runtime.h"

namespace vt {

// Before anything is written to standard output, for a name from the
// command tail: when standard output is the input file or an existing
// backup, the run stops with 55 and nothing at all reaches the file: the
// report goes where standard error goes, or, when that is a data file too,
// to the terminal where there is one, else nowhere.
void check_output_first(Runtime& rt, std::string_view tail);

// The input name reaches one existing host file, looked at once (its facts
// kept in `files`). Raises 64 (or 68) where the name rules refuse it, 64
// where the 8.3 rules cut a part that the host holds uncut, a part matches
// more than one host entry by letter case, or the spelling `given` (the
// command tail as typed; empty for a prompted name) reaches another file
// than its upper-cased form; 53 where no file is there (a dangling
// symbolic link too), 76 where a folder on the way is missing. A device
// passes, and so does a name whose copy `command` is too long: the
// hand-over refuses that one with its own error.
void find_input(Runtime& rt, RunFiles& files, std::string_view given, std::string_view command);

// Kinds, links and owners, each raising 75: an input that is no plain file
// (a FIFO, a socket, a host device) or has other names; a backup name that
// holds a symbolic link, a file with other names, a mount point, a device
// or any other kind than a plain file, or a file whose owner is neither the
// user running nor the input's. 64 where the backup name is one that
// `find_input` refuses for the input. The backup's facts are kept.
void check_file_kinds(Runtime& rt, RunFiles& files);

// Raises 55 when standard output is the input's file or the backup's:
// the run would read its own messages back as data, or copy them over the
// data. Standard error onto either is sent to the null device instead, so
// that neither the report nor the interpreter writes there.
void check_output(Runtime& rt, const RunFiles& files);

// Raises 75 when the input could not be opened for writing (read-only):
// no backup is made for a run that could not write.
void refuse_read_only_input(const Runtime& rt, const RunFiles& files);

}  // namespace vt

#endif  // VORTELAN_CONVERT_REFUSALS_H_
