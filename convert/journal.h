// The journal: a file beside the backup (POINTS.VTJ beside POINTS.BAK) that
// is a run's claim of the backup and, as a database's hot journal, its
// record of a conversion that cut the input. Whether an earlier run was
// interrupted is read from it, never guessed from the input's bytes, which
// a put-back cut short, an editor or a power cut can leave in any state.
//
// The order of a run's steps, kept here and followed by the run sequence
// and the end sequence:
//   1. claim: the journal is made (or taken over), locked, held;
//   2. the copy, the backup check (which takes the backup's checksum) and
//      the backup's commit;
//   3. the open of the input for writing, checked;
//   4. the journal records the cut, with the backup's length and checksum,
//      and is committed, file and folder: from here a crash leaves a record
//      that the next run finishes from;
//   5. the cut and the list;
//   6. the list committed;
//   7. the journal marked done and removed, its folder synced.
// Why this order: the input is never cut (5) unless a committed record
// says from which backup (4), and that record goes (7) only once the list
// is on the disk (6); so after a crash at any point the data is whole in
// the input, or the journal names the backup that holds it. Every end
// before step 4, and every end after a put-back that made the input whole,
// removes the journal before the report.
#ifndef VORTELAN_CONVERT_JOURNAL_H_
#define VORTELAN_CONVERT_JOURNAL_H_

#include <optional>
#include <string>
#include <string_view>

#include "convert/journal_record.h"
#include "convert/runtime.h"

namespace vt {

// The journal's name: the backup's, with .VTJ for .BAK.
std::string journal_name(std::string_view backup);

// Step 1. Makes the journal, or takes over one that no live run holds and
// that records no cut (empty, NUL-filled, cut short, claimed or done), and
// holds it locked in rt.journal. A journal that records a cut is held too,
// with that record, for the run to decide on. Raises 70 where another run
// holds it; 58 with a reason line where a file of its name is no journal
// of this format; 64 where the input is named as its own journal; 61 or 75
// where it cannot be made. A device as the input takes no journal.
void claim_journal(Runtime& rt, std::string_view input, std::string_view backup);

// Step 4: the journal records the cut of the input from a backup of
// `sum`'s length and checksum, and is committed, file and folder. Raises 61
// for a full disk, otherwise 75, with a reason line; the end sequence then
// removes it.
void record_cut(Runtime& rt, std::string_view input, const Checksum& sum);

// Step 7: the journal is marked done, closed and removed, its folder synced.
void finish_journal(Runtime& rt);

// At an error end: the journal goes (closed, removed, its folder synced
// through `in_folder`, a file held there) unless it records a cut that the
// input may still show; quietly, whatever fails. `input_whole` tells that
// the input holds the data (never cut, or put back whole).
void end_journal(Dos& dos, std::optional<JournalHold>& journal, bool input_whole,
                 std::optional<uint16_t> in_folder);

}  // namespace vt

#endif  // VORTELAN_CONVERT_JOURNAL_H_
