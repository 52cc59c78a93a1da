#include "answer/field_parser.h"

namespace vt {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

size_t skip_blanks(std::string_view line, size_t i) {
  while (i < line.size() && blank(line[i])) ++i;
  return i;
}

}  // namespace

std::optional<std::string> parse_single_field(std::string_view line) {
  size_t i = skip_blanks(line, 0);
  std::string value;
  if (i < line.size() && line[i] == '"') {
    const size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return std::string(line.substr(i + 1));
    value = line.substr(i + 1, close - i - 1);
    i = skip_blanks(line, close + 1);
  } else {
    size_t comma = line.find(',', i);
    if (comma == std::string_view::npos) comma = line.size();
    size_t last = comma;
    // Only blanks go from the end; a trailing tab stays part of the name.
    while (last > i && line[last - 1] == ' ') --last;
    value = line.substr(i, last - i);
    i = comma;
  }
  // Exactly one variable receives the answer: nothing may follow its field.
  if (i != line.size()) return std::nullopt;
  return value;
}

}  // namespace vt
