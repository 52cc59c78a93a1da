// Reading one answer line: keys from the BIOS keyboard, or bytes from a
// redirected standard input, through the line editor until Enter.
#ifndef VORTELAN_ANSWER_ANSWER_LINE_H_
#define VORTELAN_ANSWER_ANSWER_LINE_H_

#include <cstddef>
#include <string>

#include "answer/draw.h"
#include "runtime/runtime.h"

namespace vt {

struct TypedLine {
  std::string text;
  size_t cursor = 0;  // where the cursor stood when Enter ended the line
};

// Starts an empty line at the screen cursor in overwrite mode and reads
// until Enter. The break keys (and byte 03h) raise the break with the
// cursor at the end of the line; the end of redirected input before a
// carriage return raises 62. With standard output redirected the answer is
// written there at Enter.
TypedLine read_answer_line(Runtime& rt, AnswerScreen& screen);

}  // namespace vt

#endif  // VORTELAN_ANSWER_ANSWER_LINE_H_
