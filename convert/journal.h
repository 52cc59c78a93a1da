// The journal of a run: a file named as the backup with the extension
// .VTJ, beside it (POINTS.VTJ for POINTS.BAK). A run claims the backup
// name through it, holding it locked from before the copy to its end, so
// that of two runs whose backup is one file the second stops before its
// copy, whether the backup exists or not. The host lets the lock go when a
// run dies; the file it leaves is taken over by the next run.
#ifndef VORTELAN_CONVERT_JOURNAL_H_
#define VORTELAN_CONVERT_JOURNAL_H_

#include <string>
#include <string_view>

#include "runtime/handover.h"
#include "runtime/run_files.h"
#include "runtime/runtime.h"

namespace vt {

constexpr std::string_view kJournalExtension = ".VTJ";

// The journal's name for a backup name (which ends in ".BAK").
std::string journal_name(std::string_view backup);

// Claims the backup name: the journal is made anew, or one that no live
// run holds is taken over, then locked and committed with its folder; the
// run's handover holds it. Raises 70 while another run holds it, 75 where
// it cannot be made or is no plain file of its own. A backup name the run
// has not resolved to a file (a device, a name refused later) is not
// claimed; nor is anything on a drive without locks.
void claim_journal(Runtime& rt, RunFiles& files);

// Removes the journal the handover holds, if its name still reaches it,
// then lets its handle go. Quiet: the end it belongs to is reported
// anyway. The folder is synced by the removal.
void release_journal(Dos& dos, Handover& handover);

}  // namespace vt

#endif  // VORTELAN_CONVERT_JOURNAL_H_
