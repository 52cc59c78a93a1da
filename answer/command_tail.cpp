#include "answer/command_tail.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace vt {

std::string command_tail_text(Dos& dos) {
  const std::string tail = dos.command_tail();
  // The tail and its CR, as the program segment prefix holds them.
  const size_t end = std::min(tail.size(), kCommandTailMax + 1);
  size_t i = 0;
  // Only blanks are skipped: a tab at the start belongs to the name.
  while (i < end && tail[i] == ' ') ++i;
  std::string text;
  for (; i < end; ++i) {
    auto b = static_cast<uint8_t>(tail[i]);
    if (b == 0x0D || b == 0x00) break;
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - ('a' - 'A'));
    text.push_back(static_cast<char>(b));
  }
  return text;
}

}  // namespace vt
