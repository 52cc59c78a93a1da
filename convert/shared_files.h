// The files a run shares with other programs and other runs, or does not
// own at all: what a run makes sure of about them before it touches
// anything, and again before it reports success.
#ifndef VORTELAN_CONVERT_SHARED_FILES_H_
#define VORTELAN_CONVERT_SHARED_FILES_H_

#include <cstdint>
#include <string_view>

#include "convert/runtime.h"
#include "platform/dos.h"

namespace vt {

// Before anything is written to standard output, for a name from the
// command tail: when standard output is the input file or an existing
// backup, standard output is made standard error's, so that nothing at all
// reaches the file, and the run stops with 55.
void check_output_first(Runtime& rt, std::string_view tail);

// The input name reaches one existing host file. Raises 64 (or 68) where
// the name rules refuse it, 64 where the 8.3 rules cut a part that the host
// holds uncut or a part matches more than one host entry by letter case, 53
// where no file is there (a dangling symbolic link too), 76 where a folder
// on the way is missing, 75 for a name that only the host takes as a
// device (asked without opening it); each with its reason. A device
// passes, and so does a name whose copy `command` is too long: the
// hand-over refuses that one with its own error.
void find_input(Runtime& rt, std::string_view input, std::string_view command);

// Raises 75 where the input or the backup name holds a host file that no
// DOS could open (a FIFO, a socket, a block device), or the backup name a
// dangling symbolic link or a device only to the host; 64 where the backup
// name is one that `find_input` refuses for the input.
void check_file_kinds(Runtime& rt, std::string_view input, std::string_view backup);

// Takes the lock on the backup's host file, once one is there (before the
// copy, and again after it for the file the copy made), held to the end of
// the run. Raises 70 while another run holds it. The run's own locks answer
// for themselves: a backup that is the input's file is left to the
// same-file rules.
void lock_backup(Runtime& rt, std::string_view backup);

// What the backup check compared, for the check before the summary.
struct KeptBackup {
  bool known = false;  // a file, and not a device
  FileId id;
  uint64_t length = 0;
};

// After the backup check: raises 75 unless the backup name is still file
// 1's file; answers its identity and length.
KeptBackup keep_backup(Runtime& rt, std::string_view backup);

// Commits file 1, the backup, with its folder: whatever made the copy, it
// is on the disk before the input is opened for writing.
void commit_backup(Runtime& rt);

// Before the summary: raises 75 unless the backup name is still the file
// and the length that `keep_backup` found.
void check_backup_kept(Runtime& rt, std::string_view backup, const KeptBackup& kept);

}  // namespace vt

#endif  // VORTELAN_CONVERT_SHARED_FILES_H_
