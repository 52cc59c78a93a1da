/*
 * Trims by searching for the last non-blank first, so an all-blank line returns early.
 */
#include "convert/list_line.h"

namespace vt {

std::string_view trim_blanks(std::string_view line) {
  size_t end = line.find_last_not_of(' ');
  if (end == std::string_view::npos) return {};
  size_t begin = line.find_first_not_of(' ');
  return line.substr(begin, end + 1 - begin);
}

}  // namespace vt
