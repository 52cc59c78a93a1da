#include "convert/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_sim.h"

namespace vt {
namespace {

TEST(Console, IntegerItemHasSignPositionAndTrailingBlank) {
  struct Case {
    int64_t value;
    const char* text;
  } cases[] = {{7, " 7 "}, {0, " 0 "}, {-12, "-12 "}, {40000, " 40000 "}};
  for (const Case& c : cases) {
    SimDos sim;
    sim.set_stdout_console(false);
    Console out(sim, true);
    out.integer(c.value);
    EXPECT_EQ(sim.stdout_bytes(), c.text);
  }
}

TEST(Console, RedirectedLineEndIsCrLf) {
  SimDos sim;
  sim.set_stdout_console(false);
  Console out(sim, true);
  out.text("Line number");
  out.integer(1);
  out.text("processed...");
  out.line_end();
  out.line();
  EXPECT_EQ(sim.stdout_bytes(), "Line number 1 processed...\r\n\r\n");
}

// An item longer than the rest of the line starts on a new line, unless
// the line is empty.
TEST(Console, ItemThatDoesNotFitStartsANewLine) {
  for (bool redirected : {true, false}) {
    SimDos sim;
    sim.set_stdout_console(!redirected);
    Console out(sim, redirected);
    out.text(std::string(75, 'a'));
    out.text("12345");  // fits exactly
    EXPECT_EQ(out.column() % 80, 0);
    out.text(std::string(78, 'b'));
    out.text("cde");  // does not fit
    EXPECT_EQ(out.column(), 3);
    out.line_end();
    out.text(std::string(100, 'f'));  // longer than a line, at its start
    if (redirected) {
      EXPECT_EQ(sim.stdout_bytes(), std::string(75, 'a') + "12345\r\n" + std::string(78, 'b') +
                                        "\r\ncde\r\n" + std::string(100, 'f'));
    } else {
      EXPECT_EQ(sim.screen_lines()[1], std::string(78, 'b'));
      EXPECT_EQ(sim.screen_lines()[2], "cde");
    }
  }
}

}  // namespace
}  // namespace vt
