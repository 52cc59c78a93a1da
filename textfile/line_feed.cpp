#include "textfile/line_feed.h"

#include <algorithm>
#include <array>

#include "base/error.h"
#include "base/reason.h"
#include "textfile/file_record.h"
#include "textfile/text_files.h"

namespace vt {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

}  // namespace

void EditorLines::take(std::string_view bytes) {
  for (char c : bytes) {
    if (c == kCr) {
      ++ends;
    } else if (c == kLf && !after_cr) {
      ++ends;
    }
    after_cr = c == kCr;
  }
}

size_t first_lone_line_feed(std::string_view bytes, bool after_cr) {
  for (size_t at = bytes.find(kLf); at != std::string_view::npos; at = bytes.find(kLf, at + 1)) {
    bool cr_before = at > 0 ? bytes[at - 1] == kCr : after_cr;
    if (!cr_before) return at;
  }
  return std::string_view::npos;
}

// The LF just taken lies in the buffer before `rec.position`: its line is
// counted from the file's start, read again. Where the file cannot be read
// again, the refusal has no line to name.
void TextFiles::refuse_line_feed(FileRecord& rec) {
  uint64_t after_buffer = 0;
  if (dos_.seek(rec.handle, kSeekCurrent, 0, &after_buffer).failed()) {
    raise_error(kErrIllegalFunction);
  }
  uint64_t at = after_buffer - rec.valid + rec.position - 1;
  uint64_t start = 0;
  if (dos_.seek(rec.handle, kSeekStart, 0, &start).failed()) raise_error(kErrIllegalFunction);
  EditorLines lines;
  std::array<char, 4096> block;
  for (uint64_t done = 0; done < at;) {
    uint16_t want = static_cast<uint16_t>(std::min<uint64_t>(block.size(), at - done));
    DosResult r = dos_.read(rec.handle, reinterpret_cast<uint8_t*>(block.data()), want);
    if (r.failed() || r.value == 0) raise_error(kErrIllegalFunction);
    lines.take(std::string_view(block.data(), r.value));
    done += r.value;
  }
  raise_because(kErrIllegalFunction, {Why::kLineFeed, rec.name, {}, lines.current()});
}

}  // namespace vt
