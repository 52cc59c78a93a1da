#include "answer/command_tail.h"

#include <algorithm>
#include <string>

#include "platform/ascii.h"

namespace vt {

namespace {

std::string tail_text(Dos& dos, bool upper) {
  const std::string tail = dos.command_tail();
  // The tail and its CR, as the program segment prefix holds them.
  const size_t end = std::min(tail.size(), kCommandTailMax + 1);
  size_t i = 0;
  // Only blanks are skipped: a tab at the start belongs to the name.
  while (i < end && tail[i] == ' ') ++i;
  std::string text;
  for (; i < end; ++i) {
    if (tail[i] == '\r' || tail[i] == '\0') break;
    text.push_back(upper ? ascii_upper(tail[i]) : tail[i]);
  }
  return text;
}

}  // namespace

std::string command_tail_text(Dos& dos) {
  return tail_text(dos, true);
}

std::string command_tail_as_given(Dos& dos) {
  return tail_text(dos, false);
}

}  // namespace vt
