// Reading: taking bytes from the buffer, the end-of-file test's byte and
// the line read with its CR, LF, 00h and 1Ah rules.
#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "textfile/file_errors.h"
#include "textfile/file_record.h"
#include "textfile/text_files.h"
#include "textfile/usual_lines.h"

namespace vt {

namespace {

constexpr size_t kMaxLine = 32766;

// Length of the leading run of bytes that are simply stored: no CR, no
// 00h, where it ends the data no 1Ah, and where a line must not hold one
// (a disk file's) no LF.
size_t plain_run(const uint8_t* p, size_t n, bool stop_at_end_of_data, bool stop_at_lf) {
  auto upto = [p](const void* hit, size_t k) {
    return hit == nullptr ? k : static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
  };
  size_t k = upto(std::memchr(p, kCr, n), n);
  k = upto(std::memchr(p, 0, k), k);
  if (stop_at_end_of_data) k = upto(std::memchr(p, kEndOfData, k), k);
  if (stop_at_lf) k = upto(std::memchr(p, kLf, k), k);
  return k;
}

}  // namespace

bool TextFiles::take_byte(FileRecord& rec, uint8_t* byte) {
  // The usual case first, kept small so that it inlines: a byte of data
  // in the buffer.
  if (rec.has(kMoreData) && rec.position < rec.valid) {
    uint8_t b = rec.data[rec.position];
    if (b != kEndOfData || rec.has(kCharDevice)) {
      ++rec.position;
      *byte = b;
      return true;
    }
  }
  return refill_and_take(rec, byte);
}

bool TextFiles::refill_and_take(FileRecord& rec, uint8_t* byte) {
  if (!rec.has(kMoreData)) return false;
  if (rec.position == rec.valid) {
    const uint8_t* at = rec.buffer.data();
    DosResult r = dos_.read_in_place(rec.handle, rec.buffer.data(), rec.buffer_length, &at);
    if (r.failed()) raise_transfer_error(dos_, version_, rec.has(kCharDevice));
    rec.data = at;
    if (r.value == 0) {
      rec.clear(kMoreData);
      return false;
    }
    rec.valid = std::min(r.value, rec.buffer_length);
    rec.position = 0;
  }
  uint8_t b = rec.data[rec.position++];
  if (b == kEndOfData && !rec.has(kCharDevice)) {
    // Stays where it is: nothing after it is ever read.
    --rec.position;
    rec.clear(kMoreData);
    return false;
  }
  *byte = b;
  return true;
}

void TextFiles::line_read(Text& var) {
  FileRecord* rec = input_;
  input_ = nullptr;
  if (rec == nullptr) raise_error(kErrBadFileNumber);
  size_t k = usual_line_length(*rec);
  if (k != kNoUsualLine) {
    // The usual line takes its room as the gathering below does.
    strings_.claim(k);
    strings_.release(k);
    var.assign(take_usual_line(*rec, k));
    return;
  }
  uint8_t first;
  if (!take_byte(*rec, &first)) raise_error(kErrInputPastEnd);
  --rec->position;
  line_.clear();
  uint8_t previous = 0;
  if (rec->has(kUsualRead) && usual_line_across_refill(*rec, var, &previous)) return;
  size_t joined = 0;
  try {
    gather_line(*rec, &joined, previous);
  } catch (...) {
    strings_.release(joined);
    throw;
  }
  // The gathered pieces give their room to the variable's new value.
  strings_.release(joined);
  var.assign(std::string_view(line_));
}

// A usual line across the buffer's end: the rest of the buffer, all of it
// plain, is its start, taken at once as the gathering would take it, and
// the refill's usual line its end. False when the line is no such line;
// `line_` and `previous` then hold what was taken for the gathering.
bool TextFiles::usual_line_across_refill(FileRecord& rec, Text& var, uint8_t* previous) {
  const uint8_t* p = rec.data + rec.position;
  size_t n = static_cast<size_t>(rec.valid - rec.position);
  if (n >= kPiece || first_control(p, n) != n) return false;
  line_.assign(reinterpret_cast<const char*>(p), n);
  *previous = p[n - 1];
  rec.position = rec.valid;
  std::string_view end;
  if (!refill_for_line_end(rec, line_.size(), &end)) return false;
  assign_line(line_, end, var);
  return true;
}

bool TextFiles::line_read_across(FileRecord& rec, size_t n, char* start, std::string_view* end,
                                 Text& var) {
  copy_few_bytes(start, rec.data + rec.position, n);
  rec.position = rec.valid;
  if (refill_for_line_end(rec, n, end)) return true;
  line_.assign(start, n);
  size_t joined = 0;
  try {
    gather_line(rec, &joined, static_cast<uint8_t>(start[n - 1]));
  } catch (...) {
    strings_.release(joined);
    throw;
  }
  strings_.release(joined);
  var.assign(std::string_view(line_));
  return false;
}

// The refill after a line's plain start of `n` bytes, which took the
// buffer's rest; its first byte stays for what follows. True when the line
// ends in the refill's usual line, within a piece (`*end`), or with the
// data (`*end` empty).
bool TextFiles::refill_for_line_end(FileRecord& rec, size_t n, std::string_view* end) {
  uint8_t b;
  *end = {};
  if (!take_byte(rec, &b)) return true;  // the data ends with the buffer: so does the line
  --rec.position;
  size_t k = usual_line_length(rec);
  if (k == kNoUsualLine || n + k >= kPiece) return false;
  *end = take_usual_line(rec, k);
  return true;
}

void TextFiles::assign_line(std::string_view a, std::string_view b, Text& var) {
  if (!b.empty()) {
    if (a.data() != line_.data()) line_.assign(a);
    line_.append(b);
    a = line_;
  }
  strings_.claim(a.size());
  strings_.release(a.size());
  var.assign(a);
}

// Gathers into line_, after the bytes it holds (fewer than a piece, the
// last of them `previous`); `joined` counts the bytes whose string space is
// taken.
void TextFiles::gather_line(FileRecord& rec, size_t* joined, uint8_t previous) {
  auto join = [&](size_t n) {
    if (*joined + n > kMaxLine) raise_error(kErrIllegalFunction);
    strings_.claim(n);
    *joined += n;
  };
  auto join_full_pieces = [&]() {
    while (line_.size() - *joined >= kPiece) join(kPiece);
  };
  bool stop_at_end_of_data = !rec.has(kCharDevice);
  bool disk_file = stop_at_end_of_data && rec.device == 0;
  for (;;) {
    if (rec.has(kMoreData) && rec.position < rec.valid) {
      const uint8_t* p = rec.data + rec.position;
      size_t n = plain_run(p, rec.valid - rec.position, stop_at_end_of_data, disk_file);
      if (n > 0) {
        line_.append(reinterpret_cast<const char*>(p), n);
        previous = p[n - 1];
        rec.position = static_cast<uint16_t>(rec.position + n);
        join_full_pieces();
      }
      // The usual end, CR LF within the buffer, taken at once.
      if (rec.position + 1 < rec.valid && rec.device == 0 && previous != kLf &&
          rec.data[rec.position] == kCr && rec.data[rec.position + 1] == kLf) {
        rec.position = static_cast<uint16_t>(rec.position + 2);
        break;
      }
    }
    uint8_t b;
    if (!take_byte(rec, &b)) break;
    if (b == kCr && previous != kLf) {
      uint8_t next;
      if (rec.device == 0 && take_byte(rec, &next) && next != kLf) --rec.position;
      break;
    }
    // A line feed alone: stored, it would join two rows of the list.
    if (b == kLf && disk_file) refuse_line_feed(rec);
    previous = b;
    if (b != 0) {
      line_.push_back(static_cast<char>(b));
      join_full_pieces();
    }
  }
  join(line_.size() - *joined);
}

}  // namespace vt
