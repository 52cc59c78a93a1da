// What the journal file holds, as bytes: the record of one run on one input,
// with the checksum of the backup that it keeps (base/checksum). Pure: no
// file is touched.
//
// The record is lines of ASCII text, each ended by CR LF:
//
//   VORTELAN journal 1            the signature and the format number
//   input DATA.TXT                the input's name in the journal's folder
//   identity 2049 1234567         the input's host file (device, inode)
//   state cut                     claimed, cut or done
//   backup 1855 0123456789ABCDEF  with the cut: the backup's length, checksum
//   end                           the closing line: the record is whole
//
// A record is written whole and committed before it counts, so a run that
// died while writing it leaves one that `read_journal` finds without its
// closing line, empty or NUL-filled: none of those records a cut.
#ifndef VORTELAN_RUNTIME_JOURNAL_RECORD_H_
#define VORTELAN_RUNTIME_JOURNAL_RECORD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/checksum.h"
#include "platform/dos.h"

namespace vt {

constexpr int kJournalFormat = 1;

enum class JournalState { kClaimed, kCut, kDone };

struct JournalRecord {
  std::string input;  // the input's name in the folder
  FileId identity;
  JournalState state = JournalState::kClaimed;
  // With kCut and kDone: the backup the input was cut from.
  uint64_t backup_length = 0;
  uint64_t backup_checksum = 0;
  bool operator==(const JournalRecord&) const = default;
};

// The record's bytes, closing line included.
std::string journal_text(const JournalRecord& record);

// What a file under the journal's name was found to hold.
enum class JournalFound {
  kEmpty,          // no bytes: created, never written
  kNulFilled,      // NUL bytes only: written, the data lost in a power cut
  kNoClosingLine,  // the start of a record: its writing was cut short
  kClaimed,        // a whole record of each state
  kCut,
  kDone,
  kOtherFormat,  // a journal of another format number
  kNotAJournal,  // anything else: some other file under that name
};

struct JournalRead {
  JournalFound found = JournalFound::kNotAJournal;
  JournalRecord record;  // for kClaimed, kCut and kDone
};

JournalRead read_journal(std::string_view bytes);

// The longest record `read_journal` reads: a file longer than it is no
// journal. A run reads no more than this of it.
constexpr size_t kJournalMaxBytes = 1024;

}  // namespace vt

#endif  // VORTELAN_RUNTIME_JOURNAL_RECORD_H_
