/*
 * Keeps the explanation of the latest explained error and turns it into a line of text. Raising
 * stores the reason with the error's code and place; whoever catches the error asks for it with
 * that error, and a mismatch counts as no reason. Rendering finds a template by cause and fills in
 * its fields, in the form the shell takes when a Dos is given. The one slot is process-wide and
 * has no lock, so raising and reading belong on one thread.
 */
#include "base/reason.h"

#include <utility>

#include "platform/shell_words.h"

namespace vt {

namespace {

// The one reason pending, with the error it belongs to: a later error
// raised without one is told apart by its code and place.
struct Pending {
  // While this is false the other members are leftovers of an earlier reason and mean nothing.
  bool set = false;
  uint16_t code = 0;
  Place place;
  Reason reason;
};
Pending g_pending;

struct Text {
  Why why;
  // {file} and {other} stand for the reason's names as the shell takes
  // them, {dos} for `file` as a DOS name typed to the shell, {number} and
  // {character} for its number. The second text, where there is one, is
  // what a Windows user reads instead.
  const char* text;
  // Null means that Windows users read `text` too.
  const char* windows = nullptr;
};

// Searched from the top by cause, so the order carries no meaning. A text has no line end, since
// fill adds it. Braces are kept for fields: an unknown name between them vanishes from the output.
// The doubled backslash in the sed commands prints as \r in two characters, for sed to interpret.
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
    {Why::kBackupAlias,
     "{file} is the short name of a file with a longer name, which the backup would "
     "overwrite: rename that file, then run again"},
    {Why::kBackupLink,
     "{file} is a symbolic link, and the backup would be written where it leads: remove it, then "
     "run again"},
    {Why::kBackupLinked,
     "{file} has other names (hard links), which the backup would overwrite: remove it, then run "
     "again"},
    {Why::kOtherOwner,
     "{file} belongs to another user, who would own the backup: remove it, then run again"},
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
    {Why::kNameLongPart,
     "{file}: names are at most 8 characters, a dot and 3; folders are separated by \\",
     "{file}: names are at most 8 characters, a dot and 3: use its short name (dir /x)"},
    {Why::kNameCutHeld,
     "{file}: names are at most 8 characters, a dot and 3, and cut this one is another: rename it",
     "{file}: names are at most 8 characters, a dot and 3: use its short name (dir /x)"},
    {Why::kNameCharacter, "{file}: a DOS name cannot hold {character}"},
    {Why::kNameSlash, "A DOS name separates folders by \\, not /: {dos}"},
    {Why::kNameDots, "{file}: a name starts with a dot only as . or .."},
    {Why::kNameAboveRoot, "{file}: the name goes above the root folder"},
    {Why::kNameTooLong, "{file}: the name is longer than DOS takes (129 characters)"},
    {Why::kNameCase,
     "{file}: more than one file has this name in other letter case: spell it as one"},
    {Why::kNameNetwork, "{file}: a network name; map the share to a drive letter"},
    {Why::kNameShort, "{file}: names have at least 4 characters; the usage: vortelan --help",
     "{file}: names have at least 4 characters; the usage: vortelan /?"},
    {Why::kCommandTooLong,
     "{file}: the copy command would be {number} characters, over 124: use a shorter name"},
    {Why::kNotFound, "{file}: no such file"},
    {Why::kDanglingLink, "{file}: a symbolic link to a file that is not there"},
    {Why::kFolderNotFound, "{file}: a folder on the way is not there"},
    {Why::kHeldByProgram, "{file} is held open by another program: close it there and run again"},
    {Why::kHeldByRun,
     "{file} is locked by another run of vortelan or another program: run again when it ends"},
    {Why::kHostDevice,
     "{file} is the device {other} to Windows, whatever its extension: rename it"},
    {Why::kLineFeed,
     "{file}: line {number} ends in LF alone; first give it CR LF ends: sed -i 's/$/\\r/' {file}",
     "{file}: line {number} ends in LF alone; first give it CR LF ends, in PowerShell: "
     "(Get-Content {file}) | Set-Content {file}"},
    {Why::kLineFeedInBackup,
     "{file}: line {number} ends in LF alone; first: cp {file} {other}; sed -i 's/$/\\r/' {other}",
     "{file}: line {number} ends in LF alone; first, in PowerShell: copy {file} {other}; "
     "(Get-Content {other}) | Set-Content {other}"},
    {Why::kUtf16,
     "{file} is UTF-16 text; first: iconv -f UTF-16 -t ASCII {file} >ascii.txt && mv ascii.txt "
     "{file}",
     "{file} is UTF-16 text; first, in PowerShell: (Get-Content {file}) | Set-Content -Encoding "
     "ASCII {file}"},
    {Why::kUtf16NoMark,
     "{file} is UTF-16 text; first: iconv -f UTF-16LE -t ASCII {file} >ascii.txt && mv ascii.txt "
     "{file}",
     "{file} is UTF-16 text; first, in PowerShell: (Get-Content -Encoding Unicode {file}) | "
     "Set-Content -Encoding ASCII {file}"},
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

// Null for a cause without a record, which fill turns into an empty string.
const Text* text_of(Why why) {
  for (const Text& t : kTexts) {
    if (t.why == why) return &t;
  }
  return nullptr;
}

// How a character no DOS name holds is called.
std::string character_named(int64_t c) {
  if (c == ' ') return "a blank";
  // Tab has to be tested before the control range that contains it: 9 gives "a tab", 7 "a control
  // character", and 42 an asterisk in quotes.
  if (c == '\t') return "a tab";
  if (c >= 0 && c < 0x20) return "a control character";
  return std::string("\"") + static_cast<char>(c) + "\"";
}

// The name in `dos` form: "/" as "\".
std::string as_dos_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// Copies the template one character at a time and puts a value in place of each field. Values are
// appended and not scanned again, so a file name that contains braces comes out unchanged. `dos`
// may be null: names then appear as stored and the first text is used.
std::string fill(const Reason& r, Dos* dos) {
  const Text* t = text_of(r.why);
  if (t == nullptr) return {};
  bool windows = dos != nullptr && dos->windows_shell();
  std::string_view text = windows && t->windows != nullptr ? t->windows : t->text;
  // An empty text, as for kNone, leaves before the line end is added, so a missing explanation
  // does not print a blank line.
  if (text.empty()) return {};
  auto shown = [dos](const std::string& name) {
    return dos != nullptr ? dos->shell_name(name) : name;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An opening brace without a closing one is copied as an ordinary character.
    size_t end = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
    if (end == std::string_view::npos) {
      out += text[i];
      continue;
    }
    // In "{file}: no such file" the brace is at 0 and `end` is 5, so the field is the 4 characters
    // from 1.
    std::string_view field = text.substr(i + 1, end - i - 1);
    if (field == "file") {
      out += shown(r.file);
    } else if (field == "other") {
      out += shown(r.other);
    } else if (field == "third") {
      out += shown(r.third);
    } else if (field == "dos") {
      std::string name = as_dos_name(r.file);
      // The slashes are turned first and the result is quoted after, because a POSIX shell would
      // swallow a bare backslash.
      out += dos == nullptr ? name : windows ? windows_shell_word(name) : posix_shell_word(name);
    } else if (field == "number") {
      // One member serves several causes: a line number or a length here, a character code in the
      // next branch.
      out += std::to_string(r.number);
    } else if (field == "character") {
      out += character_named(r.number);
    }
    // Leaves `i` on the closing brace; the loop's own step moves past it.
    i = end;
  }
  out += "\r\n";
  return out;
}

}  // namespace

// Reads the place once, so that the stored entry and the thrown error agree and reason_of can
// match them. It throws by itself rather than through raise_error, which would forget the reason
// just stored.
void raise_because(uint16_t code, Reason reason) {
  Place at = current_place();
  g_pending.set = true;
  g_pending.code = code;
  g_pending.place = at;
  g_pending.reason = std::move(reason);
  throw Error{code, at};
}

// raise_error calls this first, so a plain error with the same code and place as an earlier
// explained one does not inherit its explanation. The old strings stay in the slot until the next
// reason replaces them.
void forget_reason() {
  g_pending.set = false;
}

// Attaches a reason to an error that already exists, without throwing. The place comes from the
// error, not from current_place(), which may have moved back while the stack unwound. Any reason
// pending before is replaced.
void keep_reason(const Error& error, Reason reason) {
  g_pending.set = true;
  g_pending.code = error.code;
  g_pending.place = error.place;
  g_pending.reason = std::move(reason);
}

// The pointer leads into the single slot, so it must be used or copied before another reason is
// stored. Comparing code and place matters because not every throw clears the slot: an allocation
// failure does not call forget_reason. If a reason for error 53 is pending and error 7 then
// arrives from the same place, the codes differ and the answer is null.
const Reason* reason_of(const Error& error) {
  if (!g_pending.set || g_pending.code != error.code || !(g_pending.place == error.place)) {
    return nullptr;
  }
  return &g_pending.reason;
}

// For use without a Dos: names are not quoted, and a cause with a Windows text still gives its
// first one.
std::string reason_line(const Reason& reason) {
  return fill(reason, nullptr);
}

// Here the Dos decides both the choice of text and the quoting, so suggested commands suit the
// user's shell.
std::string reason_line(const Reason& reason, Dos& dos) {
  return fill(reason, &dos);
}

}  // namespace vt
