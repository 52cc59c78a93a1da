// The journal of a run: a file named as the backup with the extension
// .VTJ, beside it (POINTS.VTJ for POINTS.BAK). A run claims the backup
// name through it, holding it locked from before the copy to its end, so
// that of two runs whose backup is one file the second stops before its
// copy, whether the backup exists or not. The host lets the lock go when a
// run dies. As a database's hot journal, it also records a conversion
// that cut the input (its bytes: journal_record.h): whether an earlier run
// was interrupted is read from it, never guessed from the input's bytes,
// which a put-back cut short, an editor or a power cut can leave in any
// state. One that records no cut is taken over by the next run.
//
// The order of a run's steps, kept here and followed by the run sequence
// and the end sequence:
//   1. claim: the journal made (or taken over), locked, held;
//   2. the copy, the backup check (which takes the backup's checksum) and
//      the backup's commit;
//   3. the journal records the cut, with the backup's length and checksum,
//      and is committed, file and folder;
//   4. the open of the input for writing, checked (an open that has to
//      make the file anew cuts it, so it comes after the record);
//   5. the cut and the list;
//   6. the list committed;
//   7. the journal marked done and removed, its folder synced.
// Why this order: the input is never cut (4, 5) unless a committed record
// says from which backup (3), and that record goes (7) only once the list
// is on the disk (6); so after a crash at any point the data is whole in
// the input, or the journal names the backup that holds it. Every end
// before step 3, and every end after a put-back that made the input whole,
// removes the journal before the report; any other end leaves its record
// for the next run, which finishes the conversion from the backup.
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

// Step 3: the journal records the cut of the input from the backup the
// check compared (its length and checksum), and is committed, file and
// folder. Raises 61 where the disk cannot hold the record, otherwise 75,
// with a reason line; the end sequence then removes it.
void record_cut(Runtime& rt, const RunFiles& files);

// Step 7: the journal marked done, then released. A done record that a
// power cut brings back says that nothing is left to finish.
void finish_journal(Runtime& rt);

// At an error end: whether the journal goes with it. It stays where it
// records a cut that the input may still show: the put-back did not make
// the input whole, or the cut is an earlier run's and this run never
// opened the input.
bool journal_ends_with(const Handover& handover, bool put_back_whole, bool input_opened);

}  // namespace vt

#endif  // VORTELAN_CONVERT_JOURNAL_H_
