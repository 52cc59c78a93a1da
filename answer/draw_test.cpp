/*
 * Draws answer lines on a simulated text screen and compares rows, cursor place and cursor shape
 * with values worked out by hand. Each test sets a screen size and cursor, calls start_answer to
 * take that cursor as the line's start, then hands refresh an editor state built directly, without
 * going through keys. The AnswerScreen is kept between calls, so later steps also check what it
 * remembers of the earlier drawing.
 */
#include "answer/draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/dos_sim.h"

namespace vt {
namespace {

LineEditor line(std::string text, size_t cursor, bool insert = false) {
  LineEditor ed;
  ed.line = std::move(text);
  ed.cursor = cursor;
  ed.insert = insert;
  return ed;
}

TEST(Draw, WrapsAndScrollsAtTheBottom) {
  SimDos dos;
  dos.set_screen(20, 5);
  dos.set_cursor({0, 0});
  dos.screen_write("top\r\n\r\n\r\n\r\nname: ");
  AnswerScreen screen;
  start_answer(dos, screen);

  // The answer starts at row 4, column 6, so its end is at offset 31, one row below the screen.
  // One scroll moves the start to row 3 and leaves the cursor at row 4, column 11.
  refresh(dos, screen, line(std::string(25, 'x'), 25));
  std::vector<std::string> want = {"", "", "", "name: xxxxxxxxxxxxxx", "xxxxxxxxxxx"};
  EXPECT_EQ(dos.screen_lines(), want);
  EXPECT_EQ(dos.cursor(), (Cursor{4, 11}));

  // Shorter again: what was deleted is blanked, the start stays put.
  refresh(dos, screen, line(std::string(16, 'y'), 3));
  want = {"", "", "", "name: yyyyyyyyyyyyyy", "yy"};
  EXPECT_EQ(dos.screen_lines(), want);
  EXPECT_EQ(dos.cursor(), (Cursor{3, 9}));
}

TEST(Draw, CursorAfterAFullRowStandsOnTheNextRow) {
  SimDos dos;
  dos.set_screen(10, 3);
  dos.set_cursor({2, 5});
  AnswerScreen screen;
  start_answer(dos, screen);
  // Five columns of indent and five characters make offset 10, which is column 0 of row 3. That
  // row does not exist, so the screen scrolls although every character would have fitted.
  refresh(dos, screen, line("abcde", 5));
  EXPECT_EQ(dos.screen_row(1), "     abcde");
  EXPECT_EQ(dos.cursor(), (Cursor{2, 0}));
}

TEST(Draw, CursorShapeFollowsTheMode) {
  for (bool mono : {false, true}) {
    SimDos dos;
    dos.set_screen(80, 25, mono);
    AnswerScreen screen;
    screen.shapes = true;
    start_answer(dos, screen);
    const uint8_t last = mono ? 12 : 7;
    refresh(dos, screen, line("ab", 1, true));
    EXPECT_EQ(dos.cursor_shape(), std::make_pair(uint8_t{4}, last));
    refresh(dos, screen, line("ab", 1, false));
    EXPECT_EQ(dos.cursor_shape(), std::make_pair(last, last));
  }
}

TEST(Draw, FunctionKeyLine) {
  const std::string line80 = function_key_line(80);
  EXPECT_EQ(line80.size(), 80u);
  EXPECT_EQ(line80.substr(0, 17), "1       2       3");
  EXPECT_EQ(line80.substr(72), "10      ");
  EXPECT_EQ(function_key_line(40), "1       2       3       4       5       ");
  // 132 columns would hold 16 labels, but the count stops at 12. The twelfth starts at column 88
  // and the padding supplies the last two blanks compared here.
  EXPECT_EQ(function_key_line(132).substr(88, 10), "12        ");

  // Shown with the answer on the bottom row: the answer moves up, and it
  // scrolls above the label line from then on.
  SimDos dos;
  dos.set_screen(20, 4);
  dos.set_cursor({3, 0});
  dos.screen_write("> ");
  AnswerScreen screen;
  start_answer(dos, screen);
  LineEditor ed = line("ab", 2);
  refresh(dos, screen, ed);
  toggle_function_keys(dos, screen, ed);
  EXPECT_EQ(dos.screen_row(3), function_key_line(20));
  EXPECT_EQ(dos.screen_row(2).substr(0, 4), "> ab");
  EXPECT_EQ(dos.cursor(), (Cursor{2, 4}));

  // Offset 2 + 20 ends on row 3, which the labels hold, so only rows 0 to 2 scroll and the start
  // moves to row 1.
  ed = line(std::string(20, 'c'), 20);
  refresh(dos, screen, ed);
  std::vector<std::string> want = {"", "> cccccccccccccccccc", "cc", function_key_line(20)};
  // The lines being compared come without trailing blanks, so the label line must lose its padding
  // too.
  want.back().erase(want.back().find_last_not_of(' ') + 1);
  EXPECT_EQ(dos.screen_lines(), want);

  toggle_function_keys(dos, screen, ed);
  EXPECT_EQ(dos.screen_row(3), std::string(20, ' '));
  EXPECT_FALSE(screen.labels);
}

}  // namespace
}  // namespace vt
