/*
 * Checks trimming and the list's fixed pieces against literal text.
 */
#include "convert/list_line.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// A tab stops the trim, so blanks behind it stay.
TEST(TrimBlanks, RemovesOnlyBlanksAtEitherEnd) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"1.0 2.0 3.0", "1.0 2.0 3.0"},
      {"   1.0 2.0 3.0   ", "1.0 2.0 3.0"},
      {"", ""},
      {"     ", ""},
      {"\t\t", "\t\t"},
      {"  \t1.0\t  ", "\t1.0\t"},
      {"\t  1.0", "\t  1.0"},
      {"1.0   2.0", "1.0   2.0"},
      {" \"a;(\x80 ", "\"a;(\x80"},
  };
  // The brackets show outer blanks when a case fails.
  for (const Case& c : cases) EXPECT_EQ(trim_blanks(c.in), c.out) << "[" << c.in << "]";
}

// Both prefixes are three characters, which keeps the inner lists aligned.
TEST(ListPrefix, FirstLineOpensTheOuterList) {
  EXPECT_EQ(list_prefix(true), "'((");
  EXPECT_EQ(list_prefix(false), "  (");
  EXPECT_EQ(kClosingLine, " )");
}

}  // namespace
}  // namespace vt
