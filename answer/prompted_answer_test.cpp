#include "answer/prompted_answer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "answer/command_tail.h"
#include "answer/draw.h"
#include "base/error.h"
#include "platform/sim/dos_sim.h"

namespace vt {
namespace {

constexpr char kPrompt[] = "Enter input ASCII data filename: ";
constexpr Key kLeft{0, 0x4B}, kHome{0, 0x47}, kRight{0, 0x4D}, kIns{0, 0x52},
    kBackspace{0x08, 0x0E}, kCtrlC{0x03, 0x2E}, kCtrlBreak{0, 0}, kCtrlT{0x14, 0x14},
    kCtrlB{0x02, 0x30}, kEsc{0x1B, 0x01};

class PromptedAnswer : public ::testing::Test {
 protected:
  // Console flags as start-up would find them on this machine.
  void start(bool stdin_console, bool stdout_console) {
    dos.set_stdin_console(stdin_console);
    dos.set_stdout_console(stdout_console);
    rt = std::make_unique<Runtime>(
        dos, DosVersion{5, 0}, ConsoleFlags{!stdin_console, !stdout_console}, kDefaultStringSpace);
    rt->console.text(kPrompt);
  }

  std::string answer() {
    Text var(rt->strings);
    prompted_answer(*rt, var);
    return std::string(var.view());
  }

  // The code of the error that ends the run, or 0 when the answer returned.
  uint16_t ending() {
    try {
      answer();
    } catch (const Error& e) {
      return e.code;
    }
    return 0;
  }

  std::string prompt_row() { return dos.screen_lines().at(0); }

  SimDos dos;
  std::unique_ptr<Runtime> rt;
};

TEST_F(PromptedAnswer, TypedAtThePrompt) {
  start(true, true);
  dos.type_text("Data.txt\r");
  EXPECT_EQ(answer(), "Data.txt");
  EXPECT_EQ(prompt_row(), std::string(kPrompt) + "Data.txt");
  // No line end after the answer: the run's next output goes on from here.
  EXPECT_EQ(dos.cursor(), (Cursor{0, 41}));
  EXPECT_EQ(dos.cursor_shape(), std::make_pair(uint8_t{7}, uint8_t{7}));
  EXPECT_EQ(dos.bells(), 0);
}

TEST_F(PromptedAnswer, EditedWithKeysAndEnterInTheMiddle) {
  start(true, true);
  dos.type_text("dta.txtXYZ");
  dos.type_pause();
  for (int i = 0; i < 3; ++i) dos.type_key(kBackspace);
  dos.type_key(kHome);
  dos.type_key(kRight);
  dos.type_key(kIns);
  dos.type_text("a");
  dos.type_pause();
  dos.type_text("\r");
  EXPECT_EQ(answer(), "data.txt");
  EXPECT_EQ(prompt_row(), std::string(kPrompt) + "data.txt");
  EXPECT_EQ(dos.cursor(), (Cursor{0, 35}));  // where Enter was pressed
}

TEST_F(PromptedAnswer, GroupsOfTypeAheadAreDrawnTogether) {
  start(true, true);
  dos.type_text("abcdefghijklmnopqrstu\r");
  EXPECT_EQ(answer(), "abcdefghijklmnopqrstu");
  // 16 characters, then 5, then the line at Enter.
  EXPECT_LE(dos.calls_of(Op::kScreenPut).size(), 3u);
}

TEST_F(PromptedAnswer, GroupPassingTheLimitIsRefusedWhole) {
  start(true, true);
  const std::string long_name(250, 'n');
  for (char c : long_name) {
    dos.type_key(Key{static_cast<uint8_t>(c), 0});
    dos.type_pause();
  }
  dos.type_text("abcdef\r");
  EXPECT_EQ(answer(), long_name);
  EXPECT_EQ(dos.bells(), 1);
}

TEST_F(PromptedAnswer, MalformedAnswerIsAskedAgain) {
  start(true, true);
  dos.type_text("a,b\r\"x\" y\r  name.txt  \r");
  EXPECT_EQ(answer(), "name.txt");
  std::vector<std::string> want = {std::string(kPrompt) + "a,b", "Redo from start", "\"x\" y",
                                   "Redo from start", "  name.txt"};
  EXPECT_EQ(dos.screen_lines(), want);
}

TEST_F(PromptedAnswer, ErrorWhileMakingTheStringIsShownAndAskedAgain) {
  start(true, true);
  rt->strings.set_capacity(rt->strings.used() + 4);
  dos.type_text("toolong\rabcd\r");
  Text var(rt->strings);
  prompted_answer(*rt, var);
  EXPECT_EQ(var.view(), "abcd");
  std::vector<std::string> want = {std::string(kPrompt) + "toolong", "Out of string space",
                                   "Redo from start", "abcd"};
  EXPECT_EQ(dos.screen_lines(), want);
  EXPECT_EQ(rt->error_code, 0);
}

TEST_F(PromptedAnswer, BreakKeys) {
  for (Key brk : {kCtrlC, kCtrlBreak}) {
    SCOPED_TRACE(brk.ch);
    dos.set_screen(80, 25);
    start(true, true);
    dos.type_text("abc");
    dos.type_key(kHome);
    dos.type_key(kIns);
    dos.type_key(brk);
    EXPECT_EQ(ending(), kCodeBreak);
    // The cursor waits at the end of the text for "*Break*".
    EXPECT_EQ(dos.screen_lines(), std::vector<std::string>{std::string(kPrompt) + "abc"});
    EXPECT_EQ(dos.cursor(), (Cursor{0, 36}));
    EXPECT_EQ(dos.cursor_shape(), std::make_pair(uint8_t{7}, uint8_t{7}));
  }
}

TEST_F(PromptedAnswer, RedirectedInput) {
  struct Case {
    const char* bytes;
    uint16_t ending;
    const char* answer;
  } cases[] = {
      {"data.txt\r\n", 0, "data.txt"},
      {"\ndata.txt\r", 0, "data.txt"},  // a line feed does nothing
      {"dta\x1D\x1D\x0B"
       "a\r",
       0, "ata"},
      {"data.txt", kErrInputPastEnd, ""},
      {"data.txt\n", kErrInputPastEnd, ""},
      {"", kErrInputPastEnd, ""},
      {"ab\x03"
       "cd\r",
       kCodeBreak, ""},
      {"a,b\rname\r", 0, "name"},
      {"a,b\r", kErrInputPastEnd, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    dos.set_screen(80, 25);
    start(false, true);
    dos.set_stdin_bytes(c.bytes);
    if (c.ending == 0) {
      EXPECT_EQ(answer(), c.answer);
    } else {
      EXPECT_EQ(ending(), c.ending);
    }
  }
}

TEST_F(PromptedAnswer, RedirectedInputIsShownOnTheConsole) {
  start(false, true);
  dos.set_stdin_bytes("ab\x03");
  EXPECT_EQ(ending(), kCodeBreak);
  EXPECT_EQ(prompt_row(), std::string(kPrompt) + "ab");
  EXPECT_EQ(dos.cursor(), (Cursor{0, 35}));

  // Characters without a key-table byte after them are never entered.
  dos.set_screen(80, 25);
  start(false, true);
  dos.set_stdin_bytes("abc");
  EXPECT_EQ(ending(), kErrInputPastEnd);
  EXPECT_EQ(dos.screen_row(0).substr(0, 36), kPrompt + std::string("   "));
}

TEST_F(PromptedAnswer, RedirectedOutputGetsTheAnswerAtEnter) {
  start(true, false);
  dos.type_text("abcdef");
  dos.type_key(kLeft);
  dos.type_key(kLeft);
  dos.type_text("\r");
  EXPECT_EQ(answer(), "abcdef");
  // The part from the cursor first, then the whole answer; no line end.
  EXPECT_EQ(dos.stdout_bytes(), std::string(kPrompt) + "ef" + "abcdef");
  // Typed at the keyboard, it is also drawn on the screen.
  EXPECT_EQ(dos.screen_lines(), std::vector<std::string>{"abcdef"});
}

TEST_F(PromptedAnswer, BothRedirected) {
  start(false, false);
  dos.set_stdin_bytes(
      "\x07"
      "a,b\rname\r");
  EXPECT_EQ(answer(), "name");
  EXPECT_EQ(dos.stdout_bytes(), std::string(kPrompt) +
                                    "\x07"
                                    "a,b\r\nRedo from start\r\nname");
  EXPECT_TRUE(dos.screen_lines().empty());
}

TEST_F(PromptedAnswer, FunctionKeyLineIsGoneWhenTheAnswerIsTaken) {
  dos.set_cursor({24, 0});
  start(true, true);
  dos.type_key(kCtrlT);
  dos.type_text("ab\r");
  EXPECT_EQ(answer(), "ab");
  std::string labels = function_key_line(80);
  bool shown = false;
  for (const Call& call : dos.calls_of(Op::kScreenPut)) shown |= call.text == labels;
  EXPECT_TRUE(shown);
  EXPECT_EQ(dos.screen_row(23).substr(0, 35), std::string(kPrompt) + "ab");
  EXPECT_EQ(dos.screen_row(24), std::string(80, ' '));
}

// The terminal resized while the answer waits for a key: one that wraps
// its lines again at the new width puts the cursor on the same character of
// the line; one that keeps its rows keeps the cursor's row. Either way the
// line is drawn again from the prompt's row, with nothing of it left over.
TEST(PromptedAnswerOnAHost, ResizeLaysTheLineOutAgain) {
  const std::string a60(60, 'a');
  struct Case {
    int columns;
    Cursor cursor;  // where the terminal puts it after the 93 characters
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {50, {1, 43}, {kPrompt + std::string(17, 'a'), std::string(43, 'a') + "b"}},  // wrapped again
      {100, {1, 13}, {kPrompt + a60 + "b"}},  // rows kept: the second one is blanked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    SimDos dos;
    Runtime rt(dos, DosVersion{5, 0}, ConsoleFlags{false, false}, kDefaultStringSpace);
    rt.console.text(kPrompt);
    dos.type_text(a60);
    dos.type_resize(c.columns, 25, c.cursor);
    dos.type_text("b\r");
    Text var(rt.strings);
    prompted_answer(rt, var);
    EXPECT_EQ(var.view(), a60 + "b");
    EXPECT_EQ(dos.screen_lines(), c.lines);
    EXPECT_EQ(dos.cursor(), (Cursor{static_cast<int>(c.lines.size()) - 1,
                                    static_cast<int>(c.lines.back().size())}));
  }
}

TEST_F(PromptedAnswer, ResizeRedrawsTheLabelLineOnTheNewBottomRow) {
  dos.set_cursor({5, 0});
  start(true, true);
  dos.type_key(kCtrlT);
  dos.type_text("ab");
  // Taller, as a terminal that shows more rows above: everything moved down.
  dos.type_resize(80, 30, {8, 35});
  dos.type_text("c\r");
  EXPECT_EQ(answer(), "abc");
  int labels = 0;
  for (const Call& call : dos.calls_of(Op::kScreenPut))
    labels += call.text == function_key_line(80);
  EXPECT_EQ(labels, 2);  // at Ctrl+T, and on the new bottom row after the resize
  EXPECT_EQ(dos.screen_row(8).substr(33, 4), "abc ");   // after the prompt, moved down
  EXPECT_EQ(dos.screen_row(24), std::string(80, ' '));  // the old label row
  EXPECT_EQ(dos.screen_row(29), std::string(80, ' '));  // gone with the answer
}

// The screen lent to another program (stopped and continued): the prompt
// and the line are written again at the start of a new row, and editing
// goes on there.
TEST_F(PromptedAnswer, LostScreenDrawsTheLineAgainOnANewRow) {
  start(true, true);
  dos.type_text("dat");
  dos.type_screen_lost({5, 7});
  dos.type_text("a\r");
  EXPECT_EQ(answer(), "data");
  EXPECT_EQ(dos.screen_row(6).substr(0, 38), std::string(kPrompt) + "data ");
  EXPECT_EQ(dos.cursor(), (Cursor{6, 37}));
}

// A teletype gets the line echoed: no glyph or cursor is placed; deletions
// are BS, blank, BS; moves back are BS and moves on print the line again.
TEST_F(PromptedAnswer, TeletypeEchoes) {
  dos.set_screen_teletype(true);
  start(true, true);
  dos.type_text("dtx");
  dos.type_key(kBackspace);
  dos.type_key(kBackspace);
  dos.type_text("ata.tx");
  dos.type_key(kCtrlB);
  dos.type_key(kRight);
  dos.type_key(kCtrlT);  // no bottom row to show the labels on
  dos.type_key(kEsc);
  dos.type_text("x\r");
  const size_t before = dos.calls_of(Op::kScreenWrite).size();
  EXPECT_EQ(answer(), "x");
  std::string echoed;
  const std::vector<Call> writes = dos.calls_of(Op::kScreenWrite);
  for (size_t i = before; i < writes.size(); ++i) echoed += writes[i].text;
  EXPECT_EQ(echoed,
            "dtx"
            "\b \b"
            "\b \b"
            "ata.tx"
            "\b\b"
            "t"
            "\b\b\b\b\b\b"
            "       "
            "\b\b\b\b\b\b\b"
            "x");
  EXPECT_TRUE(dos.calls_of(Op::kScreenPut).empty());
  EXPECT_TRUE(dos.calls_of(Op::kSetCursor).empty());
  EXPECT_TRUE(dos.calls_of(Op::kScrollUp).empty());
  EXPECT_TRUE(dos.calls_of(Op::kSetCursorShape).empty());
}

TEST(CommandTail, Text) {
  struct Case {
    const char* tail;
    const char* text;
  } cases[] = {
      {"   data.txt", "DATA.TXT"},
      {" data.txt ", "DATA.TXT "},
      {"    ", ""},
      {"", ""},
      {"\tdata.txt", "\tDATA.TXT"},
      {" two words", "TWO WORDS"},
      {" \x81\xE9z{", "\x81\xE9Z{"},
      {" abc\rdef", "ABC"},
  };
  for (const Case& c : cases) {
    SimDos dos;
    dos.set_tail(c.tail);
    EXPECT_EQ(command_tail_text(dos), c.text) << "tail [" << c.tail << "]";
    EXPECT_EQ(command_tail_text(dos), c.text) << "taken again";
  }
}

}  // namespace
}  // namespace vt
