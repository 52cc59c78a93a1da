#include "answer/field_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vt {
namespace {

struct Case {
  const char* line;
  std::optional<std::string> value;  // nothing: rejected with "Redo from start"
};

TEST(FieldParser, AnswerLines) {
  const Case cases[] = {
      {"data.txt", "data.txt"},  // the case of letters stays
      {"  \t data.txt  ", "data.txt"},
      {"data.txt\t", "data.txt\t"},  // only blanks go from the end
      {"data.txt \t ", "data.txt \t"},
      {"my file.txt", "my file.txt"},
      {"", ""},
      {"   \t ", ""},
      {"\n data", "data"},
      {"a,b", std::nullopt},
      {"data.txt,", std::nullopt},
      {",", std::nullopt},
      {"  ,x", std::nullopt},
      {"\"a,b\"", "a,b"},
      {"\"  spaced  \"", "  spaced  "},
      {"  \"x\"  \t", "x"},
      {"\"x\" y", std::nullopt},
      {"\"x\",", std::nullopt},
      {"\"x\"\"y\"", std::nullopt},
      {"\"open to the end  ", "open to the end  "},
      {"\"", ""},
      {"\"\"", ""},
      {"a\"b\"", "a\"b\""},  // a quote after the first character is ordinary
      {"a\"b,c\"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_single_field(c.line), c.value) << "line [" << c.line << "]";
  }
}

}  // namespace
}  // namespace vt
