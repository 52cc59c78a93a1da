// The usual cases of the per-line file steps, done in place for the
// conversion loop: the end-of-file test that finds data in the buffer, the
// read of a line that lies whole in the buffer, and the print of a line
// that fits in the buffer. Each answers whether its case holds and changes
// nothing when it does not; the step of TextFiles then runs, with its DOS
// calls and the rest of its rules. The steps use them too, so the two
// cannot drift apart.
#ifndef VORTELAN_TEXTFILE_USUAL_LINES_H_
#define VORTELAN_TEXTFILE_USUAL_LINES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_copy.h"
#include "textfile/control_bytes.h"
#include "textfile/file_record.h"
#include "textfile/text_files.h"

namespace vt {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kEndOfData = 0x1A;
// A line is gathered in pieces of this size, each taking string space as it is joined.
constexpr size_t kPiece = 255;
constexpr size_t kNoUsualLine = static_cast<size_t>(-1);

// The end-of-file test of a file being read answers "more data" at once:
// the next byte is in the buffer and does not end the data.
inline bool data_in_buffer(const FileRecord& rec) {
  return rec.mode == kModeInput && rec.has(kMoreData) && rec.position < rec.valid &&
         (rec.data[rec.position] != kEndOfData || rec.has(kCharDevice));
}

// The length of the next line of a disk file being read when it is a usual
// one: bytes from 20h up, then CR LF, all in the buffer, shorter than a
// piece. kNoUsualLine otherwise.
inline size_t usual_line_length(const FileRecord& rec) {
  if ((rec.flags & (kUsualRead | kMoreData)) != (kUsualRead | kMoreData)) return kNoUsualLine;
  const uint8_t* p = rec.data + rec.position;
  size_t n = static_cast<size_t>(rec.valid - rec.position);
  size_t k = first_control(p, n);
  return k < kPiece && k + 1 < n && p[k] == kCr && p[k + 1] == kLf ? k : kNoUsualLine;
}

// The length of the rest of the buffer of a disk file being read when it
// is the plain start of a line that goes on past the buffer's end: bytes
// from 20h up, fewer than a piece. kNoUsualLine otherwise.
inline size_t usual_line_start(const FileRecord& rec) {
  if ((rec.flags & (kUsualRead | kMoreData)) != (kUsualRead | kMoreData)) return kNoUsualLine;
  size_t n = static_cast<size_t>(rec.valid - rec.position);
  if (n == 0 || n >= kPiece) return kNoUsualLine;
  return first_control(rec.data + rec.position, n) == n ? n : kNoUsualLine;
}

// Takes the usual line of `length` bytes and its line end; its bytes stay
// valid until the buffer is next filled.
inline std::string_view take_usual_line(FileRecord& rec, size_t length) {
  const char* p = reinterpret_cast<const char*>(rec.data + rec.position);
  rec.position = static_cast<uint16_t>(rec.position + length + 2);
  return std::string_view(p, length);
}

// Prints the bytes of a, b and c and the line end to a disk file being
// written, when a print statement of them would only store them: the line
// end is CR LF (known after the first print) and all of it fits in the
// buffer. Always inlined: it is the conversion loop's print of each line,
// which the whole-program inliner, short of budget, may leave a call.
[[gnu::always_inline]] inline bool print_usual_line(FileRecord& rec, std::string_view a,
                                                    std::string_view b, std::string_view c) {
  size_t n = a.size() + b.size() + c.size();
  if (!rec.has(kUsualPrint) || n + 2 > static_cast<size_t>(rec.buffer_length - rec.position)) {
    return false;
  }
  uint8_t* to = rec.room + rec.position;
  copy_few_bytes(to, a.data(), a.size());
  copy_few_bytes(to + a.size(), b.data(), b.size());
  copy_few_bytes(to + a.size() + b.size(), c.data(), c.size());
  to[n] = kCr;
  to[n + 1] = kLf;
  rec.position = static_cast<uint16_t>(rec.position + n + 2);
  rec.column = 0;
  return true;
}

// The same for a line whose middle comes in two pieces, b and c.
inline bool print_usual_line(FileRecord& rec, std::string_view a, std::string_view b,
                             std::string_view c, std::string_view d) {
  size_t n = a.size() + b.size() + c.size() + d.size();
  if (!rec.has(kUsualPrint) || n + 2 > static_cast<size_t>(rec.buffer_length - rec.position)) {
    return false;
  }
  uint8_t* to = rec.room + rec.position;
  for (std::string_view part : {a, b, c, d}) {
    copy_few_bytes(to, part.data(), part.size());
    to += part.size();
  }
  to[0] = kCr;
  to[1] = kLf;
  rec.position = static_cast<uint16_t>(rec.position + n + 2);
  rec.column = 0;
  return true;
}

}  // namespace vt

#endif  // VORTELAN_TEXTFILE_USUAL_LINES_H_
