/*
 * Turns a journal record into lines of text and reads such bytes back, telling a whole record from
 * one cut short, one of another format and bytes that are no journal. The writer puts the lines in
 * a fixed order with the closing line last, and the reader relies on that order. Reading narrows
 * step by step: blank content, signature, format number, closing line, then the fields. The record
 * read is complete only when the result is one of the three states; after other results it may be
 * partly filled.
 */
#include "runtime/journal_record.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace vt {

namespace {

constexpr std::string_view kSignature = "VORTELAN journal ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kClosing = "end";

const char* state_name(JournalState state) {
  switch (state) {
    case JournalState::kClaimed:
      return "claimed";
    case JournalState::kCut:
      return "cut";
    case JournalState::kDone:
      return "done";
  }
  // Reached only by a value outside the cases above; the reader refuses the empty state it would
  // give.
  return "";
}

// Fills from the right, so leading zeros stay: 0x1F gives fourteen zeros, then 1F.
std::string hex16(uint64_t v) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = kDigits[v & 0xF];
  return out;
}

// The whole text must be the number: "12x" fails because parsing stops at the x, and a sign, a
// leading blank or an overflow fails too. A failed call may still have changed the value.
bool number(std::string_view text, uint64_t* value, int base = 10) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// "key value" with the key as given; the value in `value`.
bool field(std::string_view line, std::string_view key, std::string_view* value) {
  // The size test comes first because it keeps the look at the byte after the key inside the line.
  if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') {
    return false;
  }
  *value = line.substr(key.size() + 1);
  return true;
}

// Splits at the first blank; a second blank stays in the right part, which then fails as a number.
bool two_numbers(std::string_view text, uint64_t* a, uint64_t* b, int base_b) {
  size_t space = text.find(' ');
  return space != std::string_view::npos && number(text.substr(0, space), a) &&
         number(text.substr(space + 1), b, base_b);
}

}  // namespace

std::string journal_text(const JournalRecord& r) {
  std::string out;
  auto line = [&out](std::string_view text) { out.append(text).append(kLineEnd); };
  line(std::string(kSignature) + std::to_string(kJournalFormat));
  line("input " + r.input);
  line("identity " + std::to_string(r.identity.device) + " " + std::to_string(r.identity.inode));
  line(std::string("state ") + state_name(r.state));
  if (r.state != JournalState::kClaimed) {
    line("backup " + std::to_string(r.backup_length) + " " + hex16(r.backup_checksum));
  }
  line(kClosing);
  return out;
}

JournalRead read_journal(std::string_view bytes) {
  JournalRead read;
  if (bytes.empty()) {
    read.found = JournalFound::kEmpty;
    return read;
  }
  if (bytes.find_first_not_of('\0') == std::string_view::npos) {
    read.found = JournalFound::kNulFilled;
    return read;
  }
  // A power cut may leave NUL bytes where the rest was to come.
  std::string_view text = bytes.substr(0, bytes.find_last_not_of('\0') + 1);
  // From here on this is the answer of each early return that sets no other.
  read.found = JournalFound::kNotAJournal;
  if (bytes.size() > kJournalMaxBytes) return read;
  std::vector<std::string_view> lines;
  size_t at = 0;
  for (size_t end; (end = text.find(kLineEnd, at)) != std::string_view::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  std::string_view rest = text.substr(at);
  // The start of the signature, cut short: the claim's first write.
  std::string_view first = lines.empty() ? rest : lines[0];
  if (first.size() < kSignature.size()) {
    if (lines.empty() && kSignature.substr(0, first.size()) == first) {
      read.found = JournalFound::kNoClosingLine;
    }
    return read;
  }
  if (first.substr(0, kSignature.size()) != kSignature) return read;
  uint64_t format = 0;
  if (!number(first.substr(kSignature.size()), &format)) {
    // A number cut short is a record cut short.
    if (lines.empty()) read.found = JournalFound::kNoClosingLine;
    return read;
  }
  if (format != kJournalFormat) {
    read.found = JournalFound::kOtherFormat;
    return read;
  }
  // A write that stopped at "end\r" leaves those bytes in the rest and no closing line in the
  // list, so it counts as cut short.
  if (lines.empty() || lines.back() != kClosing || !rest.empty()) {
    // Whatever a write cut short can leave after a whole signature.
    if (std::find(lines.begin(), lines.end(), kClosing) == lines.end()) {
      read.found = JournalFound::kNoClosingLine;
    }
    return read;
  }
  JournalRecord& r = read.record;
  std::string_view value;
  // Five lines are the least a record has, which makes the fixed indexes below valid.
  if (lines.size() < 5 || !field(lines[1], "input", &value)) return read;
  r.input = std::string(value);
  if (!field(lines[2], "identity", &value) ||
      !two_numbers(value, &r.identity.device, &r.identity.inode, 10) ||
      !field(lines[3], "state", &value)) {
    return read;
  }
  // Held back until the line count and the backup line have passed too.
  JournalFound found;
  if (value == "claimed") {
    r.state = JournalState::kClaimed;
    found = JournalFound::kClaimed;
  } else if (value == "cut") {
    r.state = JournalState::kCut;
    found = JournalFound::kCut;
  } else if (value == "done") {
    r.state = JournalState::kDone;
    found = JournalFound::kDone;
  } else {
    return read;
  }
  // A claim has no backup line, so it has five lines; the other states have six.
  size_t want = r.state == JournalState::kClaimed ? 5 : 6;
  if (lines.size() != want) return read;
  if (want == 6 && (!field(lines[4], "backup", &value) ||
                    !two_numbers(value, &r.backup_length, &r.backup_checksum, 16))) {
    return read;
  }
  read.found = found;
  return read;
}

}  // namespace vt
