// The locks of a run: the input's from before the copy, the backup's from
// after it, each to the end of the run (the end sequence closes their
// handles). Of another run, or another program, that holds one of them,
// the run stops with 70 rather than share the file.
#ifndef VORTELAN_CONVERT_LOCKS_H_
#define VORTELAN_CONVERT_LOCKS_H_

#include <cstdint>
#include <string_view>

#include "runtime/run_files.h"
#include "runtime/runtime.h"

namespace vt {

// One byte far past any data, so that on a DOS whose locks also bar reads
// and writes the data stays free for the interpreter's copy and the rewrite.
constexpr uint32_t kLockOffset = 0x7FFFFFFF;
constexpr uint32_t kLockLength = 1;

// Raises 70 when an open failed because another program holds the file
// open without sharing it: the interpreter's copy would fail on it too,
// and no lock can keep it.
void refuse_held_elsewhere(Dos& dos, const DosResult& opened, std::string_view name);

// Raises 70 for a lock that the drive refused for another cause than a
// conflict (5): a reason line names the folder of `name`, whose drive
// keeps no run out.
[[noreturn]] void refuse_refused_lock(std::string_view name);

// Opens the input for reading and writing and locks it: that handle is the
// file the run writes and puts back. Raises 70 while another run or
// program holds it, 75 where the name no longer reaches the file the looks
// found. An input that cannot be opened for writing is held for reading
// only, for the read-only refusal to report in its place; one that cannot
// be opened at all is left to that refusal too. A device is not held.
void lock_input(Runtime& rt, RunFiles& files);

// Before the copy, for a backup that exists: raises 70 when another
// program holds a lock on it. Nothing is held meanwhile: the copy must not
// meet the run's own handle.
void test_backup_locks(Runtime& rt, const RunFiles& files);

// After the copy: opens the file the copy made for reading and writing and
// locks it, held to the end. Raises 75 where the name holds no plain file
// of its own (a link made meanwhile), 70 while another program holds it.
void lock_backup(Runtime& rt, RunFiles& files);

}  // namespace vt

#endif  // VORTELAN_CONVERT_LOCKS_H_
