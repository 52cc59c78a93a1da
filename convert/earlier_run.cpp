#include "convert/earlier_run.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/error.h"
#include "base/places.h"
#include "base/reason.h"
#include "convert/dos_handle.h"
#include "convert/journal.h"
#include "convert/list_line.h"
#include "platform/ascii.h"
#include "runtime/run_files.h"
#include "textfile/absolute_name.h"
#include "textfile/device_name.h"
#include "textfile/text_files.h"

namespace vt {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A converted file's first line is one row of the list, which the line
// rules keep under a block: the look at it reads the first block, so that
// blanks before it do not hide it.
constexpr size_t kFirstBytes = kBlock;
// A file read a block at a time from where its handle stands: one the look
// opened, closed quietly however the look ends, or one the run holds,
// which it leaves open.
class FileBytes {
 public:
  FileBytes(Dos& dos, uint16_t handle) : dos_(dos), handle_(handle) { owned_.emplace(dos, handle); }
  struct Held {};
  FileBytes(Dos& dos, uint16_t handle, Held) : dos_(dos), handle_(handle) {}
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  // Only read: a close that DOS refuses loses nothing.
  void close() {
    if (owned_) owned_->close();
  }

  // The bytes in hand, at least one unless the file has ended. A read that
  // DOS refuses raises 75: the file cannot be looked at.
  std::string_view held() {
    if (at_ == got_ && !ended_) {
      DosResult r = dos_.read(handle_, block_.data(), kBlock);
      if (r.failed()) raise_error(kErrPathFileAccess);
      got_ = r.value;
      at_ = 0;
      ended_ = got_ == 0;
    }
    return {reinterpret_cast<const char*>(block_.data()) + at_, static_cast<size_t>(got_ - at_)};
  }
  void take(size_t n) {
    std::string_view h = held();
    if (!any_data_ && h.substr(0, n).find_first_not_of('\0') != std::string_view::npos) {
      any_data_ = true;
    }
    at_ = static_cast<uint16_t>(at_ + n);
    position_ += n;
  }
  bool ended() {
    held();
    return ended_;
  }
  uint64_t position() const { return position_; }
  // Whether a byte taken so far was not NUL.
  bool any_data() const { return any_data_; }

 private:
  Dos& dos_;
  uint16_t handle_;
  std::optional<DosHandle> owned_;
  std::array<uint8_t, kBlock> block_;
  uint16_t got_ = 0;
  uint16_t at_ = 0;
  bool ended_ = false;
  uint64_t position_ = 0;
  bool any_data_ = false;
};

// A file the run resolved, opened by the name it resolved to.
std::optional<uint16_t> open_to_read(Dos& dos, const std::string& spelt) {
  DosResult r = dos.open(spelt, kAccessRead);
  if (r.failed()) return std::nullopt;
  return r.value;
}

// Takes the input's bytes that match `other` (a NUL byte matches any),
// as far as both go; `other` is taken as far. Answers how many were taken.
size_t take_matching(FileBytes& in, std::string_view other) {
  size_t taken = 0;
  while (taken < other.size()) {
    std::string_view h = in.held();
    if (h.empty()) break;
    size_t n = std::min(h.size(), other.size() - taken);
    size_t i = 0;
    while (i < n && (h[i] == other[taken + i] || h[i] == '\0')) ++i;
    in.take(i);
    taken += i;
    if (i < n) break;
  }
  return taken;
}

// The input from its start against the backup's bytes, up to where they
// part: the input is left there.
void part_from_backup(FileBytes& in, FileBytes& backup) {
  for (;;) {
    std::string_view b = backup.held();
    if (b.empty() || in.ended()) return;
    size_t n = take_matching(in, b);
    if (n < b.size()) return;
    backup.take(n);
  }
}

// Whether the input's rest is NUL bytes only.
bool rest_is_nul(FileBytes& in) {
  for (;;) {
    std::string_view h = in.held();
    if (h.empty()) return true;
    if (h.find_first_not_of('\0') != std::string_view::npos) return false;
    in.take(h.size());
  }
}

// The backup's list, made by the conversion's own line rules a line at a
// time, against the input from where it stands, at the same offset.
struct ListAgainstInput {
  ListAgainstInput(Runtime& rt, FileBytes& input)
      : files(rt.files), in(input), from(input.position()), current(rt.strings), list(rt.strings) {}

  // One piece of the list: skipped up to `from`, then compared.
  bool piece(std::string_view bytes) {
    if (at + bytes.size() <= from) {
      at += bytes.size();
      return true;
    }
    size_t skip = at < from ? static_cast<size_t>(from - at) : 0;
    at += bytes.size();
    std::string_view rest = bytes.substr(skip);
    // The input may end inside the piece: a list cut short there.
    return take_matching(in, rest) == rest.size() || in.ended();
  }

  // The list's next line, or nothing at its end; the list ends at a line
  // the conversion refuses (too long, no string space for it), as a run
  // that met that line wrote nothing of it. Only the list's making is
  // looked at so: what the input's reads meet raises.
  bool next_line() {
    try {
      while (files.eof(kBackupFile) == 0) {
        files.select_input(kBackupFile);
        files.line_read(current);
        current.assign(trim_blanks(current.view()));
        if (current.empty()) continue;
        list.assign_join(list_prefix(first), current.view(), kListSuffix);
        first = false;
        return true;
      }
      ended = true;
    } catch (const Error& error) {
      if (error.code != kErrIllegalFunction && error.code != kErrOutOfStringSpace) throw;
      files.drop_selection();
    }
    return false;
  }

  TextFiles& files;
  FileBytes& in;
  const uint64_t from;
  Text current;
  Text list;
  bool first = true;
  bool ended = false;  // the list's end was reached, not a refused line
  uint64_t at = 0;     // the list's offset
};

// Whether the input's rest is the backup's list's bytes at the same offset
// (and NUL bytes past its end).
bool rest_is_list(Runtime& rt, FileBytes& in) {
  ListAgainstInput look(rt, in);
  bool going = true;
  while (going && !in.ended() && look.next_line()) {
    going = look.piece(look.list.view()) && look.piece(kLineEnd);
  }
  if (going && !in.ended() && look.ended) going = look.piece(kClosingLine) && look.piece(kLineEnd);
  if (!going) return false;
  return rest_is_nul(in);
}

}  // namespace

InputLeft input_left(Runtime& rt, const RunFiles& files) {
  Dos& dos = rt.dos;
  // The input through the handle the run holds, from its start.
  std::optional<uint16_t> held = rt.handover.input();
  uint64_t start = 0;
  if (!held || dos.seek(*held, kSeekStart, 0, &start).failed()) return InputLeft::kOther;
  FileBytes in(dos, *held, FileBytes::Held{});
  std::optional<uint16_t> backup_handle = open_to_read(dos, files.backup.spelt());
  if (!backup_handle) return InputLeft::kOther;
  {
    FileBytes raw(dos, *backup_handle);
    part_from_backup(in, raw);
    // Closed here: a close at the end of the scope is for an error's way.
    raw.close();
  }
  if (rest_is_nul(in)) return in.any_data() ? InputLeft::kBackupStart : InputLeft::kNothing;
  // The backup's list, as file 1, at a place of its own.
  StatementPlace list_place(kSiteBackupList);
  rt.files.open(files.backup.name, kBackupFile, kNoRecordLength, kModeInput);
  bool list = rest_is_list(rt, in);
  rt.files.close({kBackupFile});
  return list ? InputLeft::kBackupThenList : InputLeft::kOther;
}

bool begins_as_a_list(std::string_view first) {
  if (first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);
  std::string line;
  for (char c : first) {
    if (c == '\r' || c == '\n' || c == '\x1A') break;
    if (c != '\0') line += c;
  }
  std::string_view trimmed = trim_blanks(line);
  return trimmed.substr(0, kFirstListPrefix.size()) == kFirstListPrefix || trimmed == ")";
}

namespace {

std::string first_bytes_of(FileBytes& in) {
  std::string out;
  while (out.size() < kFirstBytes) {
    std::string_view h = in.held();
    if (h.empty()) break;
    h = h.substr(0, kFirstBytes - out.size());
    out.append(h);
    in.take(h.size());
  }
  in.close();
  return out;
}

}  // namespace

std::string first_bytes(Runtime& rt, const std::string& spelt) {
  std::optional<uint16_t> handle = open_to_read(rt.dos, spelt);
  if (!handle) return {};
  FileBytes in(rt.dos, *handle);
  return first_bytes_of(in);
}

namespace {

// The input's first bytes, through the handle the run holds.
std::string first_input_bytes(Runtime& rt) {
  std::optional<uint16_t> held = rt.handover.input();
  uint64_t at = 0;
  if (!held || rt.dos.seek(*held, kSeekStart, 0, &at).failed()) return {};
  FileBytes in(rt.dos, *held, FileBytes::Held{});
  return first_bytes_of(in);
}

// The backup's checksum, read whole; nothing where it cannot be read.
std::optional<Checksum> checksum_of(Dos& dos, const std::string& spelt) {
  std::optional<uint16_t> handle = open_to_read(dos, spelt);
  if (!handle) return std::nullopt;
  FileBytes in(dos, *handle);
  Checksum sum;
  for (;;) {
    std::string_view h = in.held();
    if (h.empty()) break;
    sum.add(h);
    in.take(h.size());
  }
  in.close();
  return sum;
}

// The name of `leaf` in the folder of `name` (as given, or as resolved).
std::string beside(std::string_view name, const std::string& leaf) {
  size_t cut = name.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? std::string_view() : name.substr(0, cut + 1)) +
         leaf;
}

std::string upper_leaf(const std::string& upper) {
  size_t cut = upper.find_last_of("\\:");
  return cut == std::string::npos ? upper : upper.substr(cut + 1);
}

std::string upper_of(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

}  // namespace

bool finishes_cut(Runtime& rt, const JournalRecord& cut, const RunFiles& files) {
  Dos& dos = rt.dos;
  const std::string& in = files.input.name;
  const std::string& bak = files.backup.name;
  const std::string& jou = files.journal.name;
  if (upper_leaf(files.input.absolute->upper) != cut.input) {
    // Another input sharing the backup was cut: its data is in the backup.
    std::string other = beside(in, cut.input);
    FileFacts facts;
    if (!dos.name_facts(beside(files.backup.spelt(), cut.input), &facts).failed() &&
        facts.kind == kKindFile) {
      raise_because(kErrPermissionDenied, Reason{Why::kCutOfSibling, other, bak});
    }
    raise_because(kErrPathFileAccess, Reason{Why::kCutInputGone, other, bak, 0, jou});
  }
  std::optional<Checksum> sum;
  if (files.backup.is_file()) sum = checksum_of(dos, files.backup.spelt());
  if (!sum || sum->length() != cut.backup_length || sum->value() != cut.backup_checksum) {
    raise_because(kErrPathFileAccess, Reason{Why::kCutBackupChanged, in, bak, 0, jou});
  }
  if (input_left(rt, files) == InputLeft::kOther) {
    raise_because(kErrPathFileAccess, Reason{Why::kCutInputOther, in, bak, 0, jou});
  }
  return true;
}

void refuse_converted(Runtime& rt, const RunFiles& files) {
  if (!files.input.is_file()) return;  // a device: nothing a run left
  Dos& dos = rt.dos;
  if (begins_as_a_list(first_input_bytes(rt))) {
    raise_because(kErrFileAlreadyExists, Reason{Why::kConverted, files.input.name});
  }
  if (!files.backup.is_file()) return;  // no backup to have been cut from
  InputLeft left = input_left(rt, files);
  bool backup_empty = false;
  if (left == InputLeft::kNothing) {
    std::optional<Checksum> sum = checksum_of(dos, files.backup.spelt());
    backup_empty = sum && sum->length() == 0;
  }
  if ((left == InputLeft::kNothing && !backup_empty) || left == InputLeft::kBackupThenList) {
    raise_because(kErrFileAlreadyExists,
                  Reason{Why::kMayBeCutShort, files.input.name, files.backup.name});
  }
}

void refuse_sibling_converted(Runtime& rt, const RunFiles& files) {
  if (!files.input.is_file() || !files.backup.is_file()) return;  // no backup to replace
  Dos& dos = rt.dos;
  const std::string backup_leaf = upper_leaf(files.backup.absolute->upper);
  const std::string stem = backup_leaf.substr(0, backup_leaf.size() - 4);
  const std::string journal_leaf = upper_of(journal_name(backup_leaf));
  const std::string input_leaf = upper_leaf(files.input.absolute->upper);
  std::vector<std::string> names;
  if (dos.folder_names(folder_of_name(files.backup.spelt()), &names).failed()) return;
  for (const std::string& entry : names) {
    std::string upper = upper_of(entry);
    if (upper.size() != stem.size() + 4 || upper.compare(0, stem.size(), stem) != 0) continue;
    if (upper == backup_leaf || upper == journal_leaf || upper == input_leaf) continue;
    std::string spelt = beside(files.backup.spelt(), entry);
    FileFacts facts;
    // Plain files only: nothing else is read.
    if (dos.name_facts(spelt, &facts).failed() || facts.kind != kKindFile || facts.link) continue;
    if (begins_as_a_list(first_bytes(rt, spelt))) {
      raise_because(
          kErrPermissionDenied,
          Reason{Why::kSiblingConverted, beside(files.input.name, entry), files.backup.name});
    }
  }
}

}  // namespace vt
