#include "convert/earlier_run.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "base/error.h"
#include "convert/list_line.h"
#include "convert/title.h"
#include "textfile/device_name.h"
#include "textfile/text_files.h"

namespace vt {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// The two ways a list can start: with its first data line, or, for data
// without any, with its closing line.
constexpr std::string_view kListStarts[] = {"'((", " )\r\n"};

// The input, read a block at a time through the run's handle of it, as far
// as it holds anything but NUL bytes.
class InputBytes {
 public:
  InputBytes(Dos& dos, uint16_t handle) : dos_(dos), file_(handle) {}
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;

  // False when DOS refuses a read: the input cannot be compared.
  bool fill() {
    if (at_ < got_ || ended_) return true;
    DosResult r = dos_.read(file_, block_.data(), kBlock);
    if (r.failed()) return false;
    got_ = r.value;
    at_ = 0;
    if (got_ == 0) ended_ = true;
    return true;
  }
  // The bytes in hand, at least one unless the input has ended.
  std::string_view held() const {
    return {reinterpret_cast<const char*>(block_.data()) + at_, static_cast<size_t>(got_ - at_)};
  }
  void take(size_t n) { at_ = static_cast<uint16_t>(at_ + n); }
  bool ended() const { return ended_; }

  // Whether everything from here to the end is NUL bytes; nullopt when
  // a read is refused.
  std::optional<bool> rest_is_nul() {
    for (;;) {
      if (!fill()) return std::nullopt;
      if (ended_) return true;
      std::string_view h = held();
      for (char c : h) {
        if (c != '\0') return false;
      }
      take(h.size());
    }
  }

 private:
  Dos& dos_;
  uint16_t file_;
  std::array<uint8_t, kBlock> block_;
  uint16_t got_ = 0;
  uint16_t at_ = 0;
  bool ended_ = false;
};

enum class Match { kGoesOn, kStops, kDiffers, kUnreadable };

// Compares one piece of the list with the input from where it stands:
// kStops where the input ends, or its NUL bytes begin, inside the piece
// or right at its start.
Match compare(InputBytes& in, std::string_view piece) {
  while (!piece.empty()) {
    if (!in.fill()) return Match::kUnreadable;
    if (in.ended()) return Match::kStops;
    std::string_view h = in.held();
    size_t n = std::min(h.size(), piece.size());
    for (size_t i = 0; i < n; ++i) {
      if (h[i] == piece[i]) continue;
      if (h[i] != '\0') return Match::kDiffers;
      in.take(i);
      return Match::kStops;
    }
    in.take(n);
    piece.remove_prefix(n);
  }
  return Match::kGoesOn;
}

// Whether the first bytes could start a list, or start the NUL bytes of an
// input whose data never reached the disk.
bool begins_like_a_list(std::string_view first, bool ended) {
  if (ended || first[0] == '\0') return true;
  for (std::string_view start : kListStarts) {
    size_t n = std::min(first.size(), start.size());
    if (first.substr(0, n) == start.substr(0, n)) return true;
  }
  return false;
}

enum class Verdict { kData, kInterrupted, kConverted };

// The backup's list, line by line as the conversion makes it, against the
// input. A backup whose list cannot be made (a line too long, too little
// string space) has no list that the input could be the start of.
Verdict compare_with_list(Runtime& rt, InputBytes& in) {
  TextFiles& files = rt.files;
  Text current(rt.strings);
  Text list(rt.strings);
  bool first = true;
  Match m = Match::kGoesOn;
  try {
    while (m == Match::kGoesOn && files.eof(kBackupFile) == 0) {
      files.select_input(kBackupFile);
      files.line_read(current);
      current.assign(trim_blanks(current.view()));
      if (current.empty()) continue;
      list.assign_join(list_prefix(first), current.view(), kListSuffix);
      first = false;
      m = compare(in, list.view());
      if (m == Match::kGoesOn) m = compare(in, kLineEnd);
    }
  } catch (const Error& error) {
    if (error.code != kErrIllegalFunction && error.code != kErrOutOfStringSpace) throw;
    files.drop_selection();
    return Verdict::kData;
  }
  if (m == Match::kGoesOn) m = compare(in, kClosingLine);
  if (m == Match::kGoesOn) m = compare(in, kLineEnd);
  std::optional<bool> nul_rest;
  switch (m) {
    case Match::kGoesOn:
      // The whole list: exactly it, or it and a tail of NUL bytes.
      if (!in.fill()) return Verdict::kData;
      if (in.ended()) return Verdict::kConverted;
      nul_rest = in.rest_is_nul();
      return nul_rest && *nul_rest ? Verdict::kInterrupted : Verdict::kData;
    case Match::kStops:
      nul_rest = in.rest_is_nul();
      return nul_rest && *nul_rest ? Verdict::kInterrupted : Verdict::kData;
    case Match::kDiffers:
    case Match::kUnreadable:
      break;
  }
  return Verdict::kData;
}

// The input's first bytes first; the backup only for an input that could
// be a list of it.
Verdict look(Runtime& rt, InputBytes& in, std::string_view backup) {
  if (!in.fill()) return Verdict::kData;
  if (!begins_like_a_list(in.held(), in.ended())) return Verdict::kData;
  bool nothing_of_a_list = in.ended() || in.held()[0] == '\0';
  try {
    rt.files.open(backup, kBackupFile, kNoRecordLength, kModeInput);
  } catch (const Error& error) {
    // No backup: nothing to finish, and nothing to lose.
    if (error.code == kErrFileNotFound || error.code == kErrPathNotFound) return Verdict::kData;
    throw;
  }
  Verdict verdict = Verdict::kData;
  if (!(nothing_of_a_list && rt.files.eof(kBackupFile) != 0)) verdict = compare_with_list(rt, in);
  rt.files.close({kBackupFile});
  return verdict;
}

}  // namespace

EarlierRun check_earlier_run(Runtime& rt, const RunFiles& files) {
  // A device holds nothing an earlier run could have left; a name the
  // file rules refuse is reported by the step that opens it.
  const RunFile& input = files.input;
  if (!input.resolved() || !input.found || input.found->kind != kKindFile) return EarlierRun::kNone;
  std::optional<uint16_t> held = rt.handover.input();
  uint64_t start = 0;
  if (!held || rt.dos.seek(*held, kSeekStart, 0, &start).failed()) return EarlierRun::kNone;
  InputBytes in(rt.dos, *held);
  Verdict verdict = look(rt, in, files.backup.name);
  switch (verdict) {
    case Verdict::kData:
      return EarlierRun::kNone;
    case Verdict::kInterrupted:
      return EarlierRun::kInterrupted;
    case Verdict::kConverted:
      break;
  }
  Console& out = rt.console;
  out.text(input.name);
  out.text(kAlreadyList);
  out.line(files.backup.name);
  raise_error(kErrFileAlreadyExists);
}

}  // namespace vt
