// The list output format: one inner list for each non-blank data line.
#ifndef VORTELAN_CONVERT_LIST_LINE_H_
#define VORTELAN_CONVERT_LIST_LINE_H_

#include <string_view>

namespace vt {

// Opens the quoted outer list and the first inner list.
constexpr std::string_view kFirstListPrefix = "'((";
constexpr std::string_view kLaterListPrefix = "  (";
constexpr std::string_view kListSuffix = ")";
// Closes the outer list, after the last data line.
constexpr std::string_view kClosingLine = " )";

// The line less its leading and trailing blanks (20h only: tabs stay).
inline std::string_view trim_blanks(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') --end;
  if (end == 0) return {};
  size_t begin = 0;
  while (line[begin] == ' ') ++begin;
  // Not substr: its range check, never met here, can keep the loop's
  // inliner from taking the trim in place.
  return std::string_view(line.data() + begin, end - begin);
}

// The line less its leading blanks, or its trailing ones.
inline std::string_view trim_blanks_left(std::string_view line) {
  size_t begin = 0;
  while (begin < line.size() && line[begin] == ' ') ++begin;
  return line.substr(begin);
}
inline std::string_view trim_blanks_right(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') --end;
  return line.substr(0, end);
}

// The prefix of a list line: the first one of a run opens the outer list.
inline std::string_view list_prefix(bool first) {
  return first ? kFirstListPrefix : kLaterListPrefix;
}

}  // namespace vt

#endif  // VORTELAN_CONVERT_LIST_LINE_H_
