// What an earlier run left in the input, looked at before the copy: the
// input against the backup and the list the backup converts to, and the
// first line of a converted file.
//
// The journal tells whether a run cut the input; these looks tell what the
// input holds now. A cut leaves the start of the list; a put-back cut short
// leaves the backup's first bytes over the list's later ones; a power cut
// may leave NUL bytes anywhere in either, or nothing at all.
#ifndef VORTELAN_CONVERT_EARLIER_RUN_H_
#define VORTELAN_CONVERT_EARLIER_RUN_H_

#include <string>
#include <string_view>

#include "runtime/journal_record.h"
#include "runtime/run_files.h"
#include "runtime/runtime.h"

namespace vt {

enum class InputLeft {
  kNothing,         // no bytes but NUL bytes
  kBackupStart,     // the backup's bytes, or their start
  kBackupThenList,  // the backup's first bytes (none or more), then the list's later bytes
  kOther,           // anything else: data of its own
};

// The input's bytes (through the handle the run holds), NUL bytes aside,
// against the backup's bytes at the same offsets, then from where they part against the backup's
// list (made by the conversion's own line rules, as file 1, closed again). Reads the list only past
// the backup's bytes, and only as far as the input goes: an input of data that is not the backup's
// costs one block of each. The list ends at a line the conversion refuses (too long), as a run that
// met it wrote nothing of it. File errors, critical errors and traps raise as usual; nothing is
// written.
InputLeft input_left(Runtime& rt, const RunFiles& files);

// Whether a file that begins with `first` is a converted file: its first
// line (by the text rules, after a UTF-8 byte-order mark and NUL bytes),
// trimmed of blanks, begins with '(( or is ")" alone.
bool begins_as_a_list(std::string_view first);

// The first bytes of the file `spelt` names (as the run resolved it), as
// many as `begins_as_a_list` needs to look at; empty where it cannot be
// opened (the steps after report that).
std::string first_bytes(Runtime& rt, const std::string& spelt);

// What the journal records, when it records a cut: true where the run
// finishes that conversion from the backup (the cut is of this input, the
// backup has the recorded length and checksum, and the input holds what a
// cut or a put-back cut short leaves, or nothing). Otherwise it raises,
// with a reason line, touching nothing: 70 for a cut of another input that
// shares the backup, 75 for a cut of an input that is gone, for a backup
// that changed since, and for an input that holds other bytes.
bool finishes_cut(Runtime& rt, const JournalRecord& cut, const RunFiles& files);

// With no cut recorded: raises 58 with a reason line for an input that is
// a converted file, and beside a backup for one that is nothing (beside a
// backup that is not empty) or the backup's bytes followed by list text,
// which a run cut short may have left; touching nothing.
void refuse_converted(Runtime& rt, const RunFiles& files);

// Before the copy over an existing backup: raises 70 with a reason line
// where another file of the backup's folder, named as the backup's stem and
// any four characters (POINTS.DAT beside POINTS.TXT), is a converted file:
// its data is in that backup alone, and the copy would replace it.
void refuse_sibling_converted(Runtime& rt, const RunFiles& files);

}  // namespace vt

#endif  // VORTELAN_CONVERT_EARLIER_RUN_H_
