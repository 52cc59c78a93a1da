// Why a step failed, in the user's words: at most one line that the end of
// the run shows after the report line (and before the put-back's line).
//
// The report line stays as DOS programs print it; the reason line names the
// file and the cause, and what to do where there is a remedy. A step that
// knows no more than the error number raises with `raise_error` and no line
// follows. The texts are one table, in reason.cpp.
#ifndef VORTELAN_BASE_REASON_H_
#define VORTELAN_BASE_REASON_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/dos.h"

namespace vt {

// One entry a cause. Steps add theirs here and their text in reason.cpp.
enum class Why : uint16_t {
  kNone = 0,
  kTerminated,  // the host asked the run to end
  // The files a run holds: {file} is the DOS name as the run has it.
  kTwoSpellings,     // 64: {file} as typed and {other} upper-cased are two files
  kBackupElsewhere,  // 64: the backup name of input {file} leaves its folder
  kNotPlainFile,     // 75: {file} is no plain file of its own
  kInputLinked,      // 75: the input {file} has other names
  kBackupAlias,      // 64: the backup name {file} is another file's 8.3 alias
  kBackupLink,       // 75: a symbolic link under the backup name {file}
  kBackupLinked,     // 75: the backup {file} has other names
  kOtherOwner,       // 75: the backup {file} is another user's
  kLockRefused,      // 70: the drive of folder {file} refuses the run's locks
  kBackupClaimed,    // 70: another run's journal {file} claims backup {other}
  kJournalNotMade,   // 75: the journal {file} cannot be made
  kInputReadOnly,    // 75: the input {file} cannot be written
  kBackupReadOnly,   // 75: the read-only backup {file} cannot be made writable
  kBackupOpen,       // 75: the backup {file}, more open than the input, cannot be removed
  kBackupRights,     // 75: the backup {file} cannot be given the input's rights
  kChanged,          // 75: {file} was changed by another program during the run
  // A name the rules refuse (64, 5); `file` is the name as given.
  kNameLongPart,    // a part longer than 8.3
  kNameCutHeld,     // a part the 8.3 rules cut, held uncut: `file` up to it
  kNameCharacter,   // a character no DOS name holds: `number`
  kNameSlash,       // "/" where DOS separates folders by "\"
  kNameDots,        // a part that starts with a dot and is not . or ..
  kNameAboveRoot,   // ".." above the root
  kNameTooLong,     // longer than an absolute name DOS holds
  kNameCase,        // two host files by letter case, none spelt as given
  kNameNetwork,     // a network name, which the program reads as a local one
  kNameShort,       // shorter than the four characters the backup's name drops
  kCommandTooLong,  // the copy command of the name, `number` characters
  // The files the names reach.
  kNotFound,        // 53
  kDanglingLink,    // 53: a symbolic link to nothing
  kFolderNotFound,  // 76
  kHeldByProgram,   // 70: another program holds it open without sharing it
  kHeldByRun,       // 70: another run holds its lock
  kHostDevice,      // 75: a device to the host only; `other` its device name
  // What the file holds (5): `number` counts lines as an editor does.
  kLineFeed,          // a line that ends with a line feed alone
  kLineFeedInBackup,  // the same in the backup of a recovery; `other` the input
  kUtf16,             // UTF-16 text with its byte-order mark
  kUtf16NoMark,       // UTF-16 text without one (its second byte 00h)
  kBackupShort,       // the backup holds the input's start only: the copy did not finish
  // The journal and what it records (convert/journal.h, convert/earlier_run.h).
  kJournalNotWritten,   // it could not be made, written or committed
  kJournalOtherFormat,  // a journal of another format
  kNotAJournal,         // a file of the journal's name that is no journal
  kInputIsJournal,      // the input is named as its own journal
  kCutBackupChanged,    // a cut is recorded and the backup changed since
  kCutInputOther,       // a cut is recorded and the input holds other bytes
  kCutOfSibling,        // the recorded cut is of another input sharing the backup
  kCutInputGone,        // the recorded cut is of an input that is gone
  kConverted,           // the input is a converted file already
  kMayBeCutShort,       // no journal, and the input looks like what a cut leaves
  kSiblingConverted,    // another converted file has its data in the backup alone
};

// The names are DOS names as the run has them: the line shows each as the
// user types it to the host's shell (Dos::shell_name), at print time.
struct Reason {
  Why why = Why::kNone;
  std::string file;    // the file the line names
  std::string other;   // a second file, for the causes that name two
  int64_t number = 0;  // a line number, for the causes that count lines
  std::string third;   // a third file, for the causes that name three
};

// Raises `code` at the current place, with `reason` to be shown after its
// report. Never returns.
[[noreturn]] void raise_because(uint16_t code, Reason reason);

// The reason that `error` was raised with; null for an error raised
// without one (or not the last one raised with one).
const Reason* reason_of(const Error& error);

// The pending reason is dropped: an error raised now has none.
void forget_reason();

// Pends `reason` for `error` again, as if it had been raised with it: the
// end of a run keeps the reason across the steps it takes before the
// report (the put-back), which may raise and catch errors of their own.
void keep_reason(const Error& error, Reason reason);

// The line `reason` reads as, with its CR LF; empty for kNone. The names
// as they are, the POSIX host's remedies.
std::string reason_line(const Reason& reason);
// The same as `dos` shows it: the names as its shell takes them, its
// host's remedies.
std::string reason_line(const Reason& reason, Dos& dos);

}  // namespace vt

#endif  // VORTELAN_BASE_REASON_H_
