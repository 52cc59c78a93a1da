#include "runtime/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/dos_sim.h"

namespace vt {
namespace {

// The text of an integer item: sign position, digits, one blank.
std::string integer_text(int64_t value) {
  const uint64_t magnitude =
      value < 0 ? -static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Built in place: gcc 12 warns wrongly of the concatenation's copies.
  std::string text(1, value < 0 ? '-' : ' ');
  text.append(std::to_string(magnitude));
  text.push_back(' ');
  return text;
}

// An integer item is a text item of its text: the same width rule.
void integer_item(Console& out, int64_t value) {
  out.text(integer_text(value));
}

TEST(Console, IntegerItemHasSignPositionAndTrailingBlank) {
  struct Case {
    int64_t value;
    const char* text;
  } cases[] = {{7, " 7 "},
               {0, " 0 "},
               {-12, "-12 "},
               {40000, " 40000 "},
               {INT64_MIN, "-9223372036854775808 "}};
  for (const Case& c : cases) {
    for (bool redirected : {true, false}) {
      SimDos sim;
      sim.set_stdout_console(!redirected);
      Console out(sim, redirected);
      out.counted_line("", c.value, "");
      if (redirected) {
        EXPECT_EQ(sim.stdout_bytes(), std::string(c.text) + "\r\n");
      } else {
        std::string shown = c.text;
        shown.pop_back();  // rows are read without their trailing blanks
        EXPECT_EQ(sim.screen_lines()[0], shown);
        EXPECT_EQ(sim.get_cursor(), (Cursor{1, 0}));
      }
    }
    EXPECT_EQ(integer_text(c.value), c.text) << "the tests' own items";
  }
}

TEST(Console, RedirectedLineEndIsCrLf) {
  SimDos sim;
  sim.set_stdout_console(false);
  Console out(sim, true);
  out.text("Line number");
  integer_item(out, 1);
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

// The joined statement writes what its four items write, wherever the
// line stands and whichever count comes: the width rule and the digits,
// to a redirected standard output and on the screen.
TEST(Console, CountedLineIsItsFourItems) {
  const int64_t values[] = {1, 2, 9, 10, 11, 99, 100, 999999, 1000000, 0, -1, -10, 5};
  for (bool redirected : {true, false}) {
    for (int start = 0; start < 90; ++start) {
      SimDos joined_sim, items_sim;
      joined_sim.set_stdout_console(!redirected);
      items_sim.set_stdout_console(!redirected);
      Console joined(joined_sim, redirected), items(items_sim, redirected);
      std::string before = "Line number";
      for (int64_t v : values) {
        std::string lead(static_cast<size_t>(start), 'x');
        joined.text(lead);
        items.text(lead);
        joined.counted_line(before, v, "processed...");
        items.text(before);
        integer_item(items, v);
        items.text("processed...");
        items.line_end();
        joined.counted_line(before, v + 1, "processed...");  // a step from the kept line
        items.text(before);
        integer_item(items, v + 1);
        items.text("processed...");
        items.line_end();
        before[0] = before[0] == 'L' ? 'l' : 'L';  // same room, other bytes
      }
      // Texts that move the cursor back: the rule goes by their sizes.
      std::string back(70, 'y');
      back += "\b\b\r";
      for (const std::string& lead : {std::string("\r\aab"), back}) {
        joined.counted_line(lead, 3, std::string(90, 'z'));
        joined.counted_line(lead, 4, "z");
        for (int64_t v : {3, 4}) {
          items.text(lead);
          integer_item(items, v);
          items.text(v == 3 ? std::string(90, 'z') : "z");
          items.line_end();
        }
      }
      if (redirected) {
        ASSERT_EQ(joined_sim.stdout_bytes(), items_sim.stdout_bytes()) << "start " << start;
      } else {
        ASSERT_EQ(joined_sim.screen_lines(), items_sim.screen_lines()) << "start " << start;
        ASSERT_EQ(joined_sim.get_cursor(), items_sim.get_cursor()) << "start " << start;
      }
      EXPECT_EQ(joined.column(), 0);
    }
  }
}

// On the screen too, and a line that fits on the rest of its row is one
// write: the console of a host may be slow to answer each call.
TEST(Console, CountedLineOnTheScreenIsItsFourItemsInOneWrite) {
  for (int start : {0, 1, 40, 52, 53, 54, 79}) {
    SimDos joined_sim, items_sim;
    Console joined(joined_sim, false), items(items_sim, false);
    const std::string lead(static_cast<size_t>(start), 'x');
    for (int64_t v : {7, -12, 1000000}) {
      joined.text(lead);
      items.text(lead);
      const size_t writes = joined_sim.calls_of(Op::kScreenWrite).size();
      joined.counted_line("Line number", v, "processed...");
      items.text("Line number");
      integer_item(items, v);
      items.text("processed...");
      items.line_end();
      // The sign position, the digits, the blank.
      const size_t size = 23 + 2 + std::to_string(v < 0 ? -v : v).size();
      const size_t sent = joined_sim.calls_of(Op::kScreenWrite).size() - writes;
      if (start + size < 80) {
        EXPECT_EQ(sent, 1u) << "start " << start << " value " << v;
      } else {
        EXPECT_GE(sent, 4u) << "start " << start << " value " << v;
      }
    }
    EXPECT_EQ(joined_sim.screen_lines(), items_sim.screen_lines()) << "start " << start;
    EXPECT_EQ(joined_sim.cursor().row, items_sim.cursor().row);
    EXPECT_EQ(joined.column(), 0);
  }
}

}  // namespace
}  // namespace vt
