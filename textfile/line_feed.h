// Line feeds without carriage returns. The line rules store such a byte in
// the line, so that the rows of the list run together when AutoLISP reads
// them: the conversion refuses them instead, naming the line as an editor
// numbers it.
#ifndef VORTELAN_TEXTFILE_LINE_FEED_H_
#define VORTELAN_TEXTFILE_LINE_FEED_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vt {

// Lines as an editor counts them: CR LF, CR alone and LF alone each end one.
struct EditorLines {
  int64_t ends = 0;
  bool after_cr = false;  // the last byte taken was a CR
  void take(std::string_view bytes);
  // The number of the line that the next byte is in.
  int64_t current() const { return ends + 1; }
};

// Where the first LF of `bytes` that no CR comes right before lies, or
// npos. `after_cr` tells whether the byte before `bytes` was a CR.
size_t first_lone_line_feed(std::string_view bytes, bool after_cr = false);

}  // namespace vt

#endif  // VORTELAN_TEXTFILE_LINE_FEED_H_
