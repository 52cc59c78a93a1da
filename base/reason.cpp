#include "base/reason.h"

#include <utility>

namespace vt {

namespace {

// The one reason pending, with the error it belongs to: a later error
// raised without one is told apart by its code and place.
struct Pending {
  bool set = false;
  uint16_t code = 0;
  Place place;
  Reason reason;
};
Pending g_pending;

struct Text {
  Why why;
  // {file}, {other} and {number} stand for the reason's fields.
  const char* text;
};

constexpr Text kTexts[] = {
    {Why::kNone, ""},
    {Why::kTerminated, "The run was ended by a termination request"},
    {Why::kTwoSpellings,
     "{file} and {other} are two different files: give the name as the file is spelt"},
    {Why::kBackupElsewhere,
     "The backup of {file} would be made outside its folder: name a file whose last four "
     "characters are its extension"},
    {Why::kNotPlainFile,
     "{file} is not a plain file (a device, a pipe, a folder or a mount point): nothing was "
     "touched"},
    {Why::kInputLinked,
     "{file} has other names (hard links), which converting it would change too: convert a copy "
     "of it"},
    {Why::kBackupLink,
     "{file} is a symbolic link, and the backup would be written where it leads: remove it, then "
     "run again"},
    {Why::kBackupLinked,
     "{file} has other names (hard links), which the backup would overwrite: remove it, then run "
     "again"},
    {Why::kOtherOwner,
     "{file} belongs to another user, who would own the backup: remove it, then run again"},
    {Why::kFileHeld,
     "{file} is held by another run or program: wait for it to finish, then run again"},
    {Why::kLockRefused,
     "The folder {file} refuses the run's locks, which keep other runs out: convert the file "
     "in a folder of a local disk"},
    {Why::kBackupClaimed,
     "Another run holds {file}, converting a file whose backup is {other}: wait for it to "
     "finish, then run again"},
    {Why::kJournalNotMade,
     "The run's journal {file} could not be made beside the backup {other}: nothing was touched"},
    {Why::kInputReadOnly,
     "{file} is read-only, so it could not be converted: make it writable (chmod u+w, or attrib "
     "-r), then run again"},
    {Why::kBackupReadOnly,
     "The old backup {file} is read-only and could not be made writable: make it writable "
     "(chmod u+w, or attrib -r), then run again"},
    {Why::kBackupOpen,
     "The old backup {file} is more open than the input and could not be removed: remove it, "
     "then run again"},
    {Why::kBackupRights,
     "The backup {file} could not be given the input's rights: nothing was converted"},
    {Why::kChanged,
     "{file} was changed by another program during the run: the run stopped rather than write "
     "over that change"},
    {Why::kBackupShort,
     "The backup {file} is shorter than {other}: the copy did not finish (interrupted, or the "
     "disk is full); make room and run again"},
    {Why::kJournalNotWritten,
     "The journal {file} could not be written (the disk is full, or the folder is not "
     "writable); {other} is not touched"},
    {Why::kJournalOtherFormat,
     "{file} is a journal of another version of this program: finish with that version, or "
     "delete {file}"},
    {Why::kNotAJournal,
     "{file} is in the way of the run's journal: rename or delete it, then run again"},
    {Why::kInputIsJournal, "{file} is named as the journal of its own backup: rename it"},
    {Why::kCutBackupChanged,
     "A run converting {file} was cut short and {other} changed since: copy {other} over {file} "
     "to finish it, or delete {third} to keep {file} as it is"},
    {Why::kCutInputOther,
     "A run converting {file} was cut short and {file} changed since (a new export, an edit?): "
     "copy {other} over {file} to finish it, or delete {third} to keep {file} as it is"},
    {Why::kCutOfSibling,
     "A run converting {file} was cut short and its data is in {other}: run the same command "
     "on {file} first"},
    {Why::kCutInputGone,
     "A run converting {file} was cut short and {file} is gone: {other} holds its data; keep a "
     "copy of {other}, then delete {third}"},
    {Why::kConverted, "{file} is converted already: it is not converted again"},
    {Why::kMayBeCutShort,
     "{file} may be what a run cut short left: copy {other} over {file} to finish it, or delete "
     "{other} to convert {file} as it is"},
    {Why::kSiblingConverted,
     "{file} is converted and its data is in {other} alone: keep a copy of {other} before "
     "converting another file into it"},
};

std::string_view text_of(Why why) {
  for (const Text& t : kTexts) {
    if (t.why == why) return t.text;
  }
  return {};
}

void put(std::string& out, std::string_view field, const Reason& r) {
  if (field == "file") {
    out += r.file;
  } else if (field == "other") {
    out += r.other;
  } else if (field == "third") {
    out += r.third;
  } else if (field == "number") {
    out += std::to_string(r.number);
  }
}

}  // namespace

void raise_because(uint16_t code, Reason reason) {
  Place at = current_place();
  g_pending.set = true;
  g_pending.code = code;
  g_pending.place = at;
  g_pending.reason = std::move(reason);
  throw Error{code, at};
}

void forget_reason() {
  g_pending.set = false;
}

const Reason* reason_of(const Error& error) {
  if (!g_pending.set || g_pending.code != error.code || !(g_pending.place == error.place)) {
    return nullptr;
  }
  return &g_pending.reason;
}

std::string reason_line(const Reason& reason) {
  std::string_view text = text_of(reason.why);
  if (text.empty()) return {};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      size_t end = text.find('}', i);
      if (end != std::string_view::npos) {
        put(out, text.substr(i + 1, end - i - 1), reason);
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  out += "\r\n";
  return out;
}

}  // namespace vt
