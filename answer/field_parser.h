// Turning a typed answer line into the one string it holds.
#ifndef VORTELAN_ANSWER_FIELD_PARSER_H_
#define VORTELAN_ANSWER_FIELD_PARSER_H_

#include <optional>
#include <string>
#include <string_view>

namespace vt {

// The string of a line that holds exactly one field: quoted, or unquoted up
// to a comma less trailing blanks. Nothing when the line is malformed for
// one variable (a second field, or text after a closing quote).
std::optional<std::string> parse_single_field(std::string_view line);

}  // namespace vt

#endif  // VORTELAN_ANSWER_FIELD_PARSER_H_
