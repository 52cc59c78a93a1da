// The answer parser: the fuzz bytes are one typed line. An accepted answer
// is a piece of the line, and the line is that piece with only what the
// quote and comma rules allow around it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "answer/field_parser.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// Skipped before the field and after a closing quote.
bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

bool all_of(std::string_view s, bool (*pred)(char)) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(bytes), size);
  const std::optional<std::string> got = vt::parse_single_field(line);

  size_t lead = 0;
  while (lead < line.size() && blank(line[lead])) ++lead;
  const std::string_view field = line.substr(lead);

  if (!field.empty() && field[0] == '"') {
    const size_t close = field.find('"', 1);
    if (close == std::string_view::npos) {
      // An open quote takes the rest of the line.
      check(got.has_value() && *got == field.substr(1), "an unclosed quote takes the rest");
      return 0;
    }
    const std::string_view after = field.substr(close + 1);
    check(got.has_value() == all_of(after, blank), "only blanks may follow a closing quote");
    if (got) check(*got == field.substr(1, close - 1), "a quoted answer is what the quotes hold");
    return 0;
  }

  check(got.has_value() == (field.find(',') == std::string_view::npos),
        "an unquoted answer is refused exactly when it holds a comma");
  if (!got) return 0;
  // The line is the blanks before, the answer, and spaces after it.
  check(field.substr(0, got->size()) == *got, "the answer starts at the first non-blank");
  check(all_of(field.substr(got->size()), [](char c) { return c == ' '; }),
        "only spaces follow an unquoted answer");
  check(got->empty() || got->back() != ' ', "an unquoted answer loses its trailing spaces");
  return 0;
}
