/*
 * Runs scripted key sequences through the key table and the line editor and compares the resulting
 * line, cursor, mode and beeps. The feed helper plays the part of the reading loop without any
 * input or output: it turns keys into actions, sends characters to type_group and everything else
 * to edit, and records each outcome. A table of cases covers single keys and their combinations,
 * and separate tests cover the end of the line, the length limit and refused groups. The last
 * tests check the key table alone, byte by byte and by scan code.
 */
#include "answer/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "answer/key_table.h"

namespace vt {
namespace {

// Keys as the BIOS gives them.
constexpr Key kLeft{0, 0x4B}, kRight{0, 0x4D}, kHome{0, 0x47}, kEnd{0, 0x4F}, kIns{0, 0x52},
    kDel{0, 0x53}, kUp{0, 0x48}, kCtrlLeft{0, 0x73}, kCtrlRight{0, 0x74}, kCtrlEnd{0, 0x75},
    kF1{0, 0x3B}, kShiftF1{0, 0x54}, kAltX{0, 0x2D}, kEsc{0x1B, 0x01}, kBackspace{0x08, 0x0E},
    kTab{0x09, 0x0F}, kEnter{0x0D, 0x1C}, kGrayLeft{0xE0, 0x4B};

// Keeps the low five bits, as a Ctrl combination does: 'R' (52h) gives 12h and ']' (5Dh) gives
// 1Dh. The scan code stays 0, so a character whose low bits are all zero, such as '@', would read
// as Ctrl-Break.
Key ctrl(char letter) {
  return Key{static_cast<uint8_t>(letter & 0x1F), 0};
}

// A string stands for characters typed as one group; a key acts alone.
using Step = std::variant<std::string, Key>;

// The editor as the steps left it, together with what they returned: one outcome for each group or
// key, in order.
struct Result {
  LineEditor ed;
  int beeps = 0;
  std::vector<Outcome> outcomes;
};

// Starts from an empty line in overwrite mode and applies the steps in order. It does not stop at
// Enter or a break, so a test that looks at the last outcome has to put that key last.
Result feed(const std::vector<Step>& steps) {
  Result r;
  auto note = [&r](Outcome o) {
    if (o == Outcome::kBeep) ++r.beeps;
    r.outcomes.push_back(o);
  };
  for (const Step& step : steps) {
    if (const auto* text = std::get_if<std::string>(&step)) {
      // Long text is cut into groups of at most kGroupMax, the size the editor is meant to receive
      // at once. 255 characters make 15 groups of 16 and one of 15. An empty string makes no group
      // and so records no outcome.
      for (size_t i = 0; i < text->size(); i += kGroupMax) {
        r.ed.group = text->substr(i, kGroupMax);
        note(type_group(r.ed));
      }
      continue;
    }
    KeyAction action = key_action(std::get<Key>(step));
    if (action.action == Action::kCharacter) {
      // A character given as a Key forms a group of its own, even when the next step is a
      // character too.
      r.ed.group.assign(1, static_cast<char>(action.ch));
      note(type_group(r.ed));
    } else {
      note(edit(r.ed, action.action));
    }
  }
  return r;
}

// One key script and the state expected after its last step. The name only identifies the row when
// a check fails.
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::string line;
  size_t cursor;
  // The mode after the last step, which shows whether a key left insert mode or kept it.
  bool insert;
  int beeps;
};

const std::vector<Case>& cases() {
  // Many rows type an X last, because where it lands shows both the cursor and the mode. In "right
  // leaves insert", Right moves to 1 and ends insert mode, so X replaces the b and gives "aX". In
  // "backspace keeps insert", Right has ended the mode, so Ins is pressed again; Backspace then
  // deletes the a, and X goes in before the b to give "Xb".
  static const std::vector<Case> table = {
      {"typed", {"abc"}, "abc", 3, false, 0},
      {"overwrite replaces", {"abc", kHome, "X"}, "Xbc", 1, false, 0},
      {"overwrite extends at end", {"abc", kLeft, "XYZ"}, "abXYZ", 5, false, 0},
      {"insert moves the rest right", {"abc", kHome, kIns, "XY"}, "XYabc", 2, true, 0},
      {"ctrl+r toggles insert", {"abc", kHome, ctrl('R'), "X"}, "Xabc", 1, true, 0},
      {"ins twice is overwrite", {"abc", kHome, kIns, kIns, "X"}, "Xbc", 1, false, 0},
      {"left", {"abc", kLeft}, "abc", 2, false, 0},
      {"ctrl+] is left", {"abc", ctrl(']')}, "abc", 2, false, 0},
      {"gray left", {"abc", kGrayLeft}, "abc", 2, false, 0},
      {"left at 0", {kLeft}, "", 0, false, 0},
      {"right inside", {"abc", kHome, kRight}, "abc", 1, false, 0},
      {"right at end adds a space", {"ab", kRight}, "ab ", 3, false, 0},
      {"ctrl+\\ is right", {"ab", ctrl('\\')}, "ab ", 3, false, 0},
      {"right leaves insert", {"ab", kHome, kIns, kRight, "X"}, "aX", 2, false, 0},
      {"home, end", {"abc", kHome}, "abc", 0, false, 0},
      {"end", {"abc", kHome, kEnd}, "abc", 3, false, 0},
      {"ctrl+k, ctrl+n", {"abc", ctrl('K'), kRight, ctrl('N')}, "abc", 3, false, 0},
      {"home leaves insert", {"abc", kIns, kHome, "X"}, "Xbc", 1, false, 0},
      {"word left from end", {"foo bar", kCtrlLeft}, "foo bar", 4, false, 0},
      {"word left over blanks", {"foo bar  ", kCtrlLeft}, "foo bar  ", 4, false, 0},
      {"word left twice", {"foo bar", kCtrlLeft, kCtrlLeft}, "foo bar", 0, false, 0},
      {"word left inside a word", {"foo bar", kLeft, ctrl('B')}, "foo bar", 4, false, 0},
      {"word left over signs", {"a.b-c", ctrl('B'), ctrl('B')}, "a.b-c", 2, false, 0},
      {"word left without a word", {"..--", ctrl('B')}, "..--", 0, false, 0},
      {"word right", {"foo bar", kHome, kCtrlRight}, "foo bar", 4, false, 0},
      {"word right to end", {"foo bar", kHome, kCtrlRight, kCtrlRight}, "foo bar", 7, false, 0},
      {"word right from blanks",
       {"foo  bar", kHome, kRight, kRight, kRight, ctrl('F')},
       "foo  bar",
       5,
       false,
       0},
      {"word right leaves insert", {"ab cd", kHome, kIns, kCtrlRight, "X"}, "ab Xd", 4, false, 0},
      {"ctrl+end", {"abcdef", kHome, kRight, kRight, kCtrlEnd}, "ab", 2, false, 0},
      {"ctrl+e", {"abcdef", kLeft, ctrl('E')}, "abcde", 5, false, 0},
      {"esc empties", {"abc", kEsc}, "", 0, false, 0},
      {"ctrl+u empties", {"abc", ctrl('U')}, "", 0, false, 0},
      {"after esc only the new answer", {"abc", kEsc, "xy"}, "xy", 2, false, 0},
      {"esc leaves insert", {"abc", kIns, kEsc}, "", 0, false, 0},
      {"ctrl+j does nothing but leave insert",
       {"abc", kHome, kIns, ctrl('J'), "X"},
       "Xbc",
       1,
       false,
       0},
      {"backspace", {"abc", kBackspace}, "ab", 2, false, 0},
      {"backspace inside", {"abc", kLeft, kBackspace}, "ac", 1, false, 0},
      {"ctrl+h is backspace", {"abc", ctrl('H')}, "ab", 2, false, 0},
      {"backspace at 0 deletes under", {"abc", kHome, kBackspace}, "bc", 0, false, 0},
      {"backspace on empty line", {kBackspace}, "", 0, false, 0},
      {"backspace keeps insert",
       {"ab", kHome, kIns, kRight, kIns, kBackspace, "X"},
       "Xb",
       1,
       true,
       0},
      {"del", {"abc", kHome, kDel}, "bc", 0, false, 0},
      {"del at end", {"abc", kDel}, "abc", 3, false, 0},
      {"del keeps insert", {"abc", kHome, kIns, kDel, "X"}, "Xbc", 1, true, 0},
      {"tab at 0", {kTab}, "        ", 8, false, 0},
      {"tab at 5", {"abcde", kTab}, "abcde   ", 8, false, 0},
      {"tab at 8",
       {"abcdefgh", ctrl('I')},
       std::string(16, ' ').replace(0, 8, "abcdefgh"),
       16,
       false,
       0},
      {"tab overwrites", {"abcdefghij", kHome, kTab}, "        ij", 8, false, 0},
      {"tab inserts in insert mode", {"ab", kHome, kIns, kTab}, "        ab", 8, true, 0},
      {"ctrl+backspace is a character", {"ab", Key{0x7F, 0x0E}}, "ab\x7F", 3, false, 0},
      {"1Ah is a character", {Key{0x1A, 0x2C}}, "\x1A", 1, false, 0},
      {"e0h alone is a character", {Key{0xE0, 0}}, "\xE0", 1, false, 0},
      {"up beeps", {"ab", kUp}, "ab", 2, false, 1},
      {"ctrl+g beeps", {"ab", ctrl('G')}, "ab", 2, false, 1},
      {"ctrl+l, ctrl+^, ctrl+_ beep",
       {"ab", ctrl('L'), Key{0x1E, 0}, Key{0x1F, 0}},
       "ab",
       2,
       false,
       3},
      {"shift+f1 and alt+x beep", {kShiftF1, kAltX}, "", 0, false, 2},
      {"beep keeps insert", {"ab", kHome, kIns, kUp, "X"}, "Xab", 1, true, 1},
      {"f1 does nothing", {"ab", kF1}, "ab", 2, false, 0},
  };
  return table;
}

TEST(LineEditor, KeyTable) {
  for (const Case& c : cases()) {
    // All rows share the checks below, so the trace is what tells which one failed.
    SCOPED_TRACE(c.name);
    Result r = feed(c.steps);
    EXPECT_EQ(r.ed.line, c.line);
    EXPECT_EQ(r.ed.cursor, c.cursor);
    EXPECT_EQ(r.ed.insert, c.insert);
    EXPECT_EQ(r.beeps, c.beeps);
  }
}

TEST(LineEditor, EnterAndBreakEndTheLine) {
  // Right already leaves insert mode, so Ins is pressed a second time. Without it the mode would
  // be off before Enter and the last check would prove nothing.
  Result enter = feed({"abc", kHome, kIns, kRight, kIns, kEnter});
  EXPECT_EQ(enter.outcomes.back(), Outcome::kEnter);
  EXPECT_EQ(enter.ed.cursor, 1u);  // Enter takes the line wherever the cursor stands
  EXPECT_FALSE(enter.ed.insert);

  // Both forms of the break, the byte 03h and the key with neither character nor scan code, start
  // here from cursor 0 in insert mode. The cursor at 3 afterwards is therefore the work of the
  // break itself.
  for (Key brk : {ctrl('C'), Key{0, 0}}) {
    Result r = feed({"abc", kHome, kIns, brk});
    EXPECT_EQ(r.outcomes.back(), Outcome::kBreak);
    EXPECT_EQ(r.ed.cursor, 3u);
    EXPECT_FALSE(r.ed.insert);
  }
  EXPECT_EQ(feed({ctrl('T')}).outcomes.back(), Outcome::kFunctionKeys);
}

TEST(LineEditor, LimitOf255) {
  const std::string full(kAnswerMax, 'a');
  // Reaches the limit exactly: the last group brings 240 characters to 255, which is still
  // accepted.
  Result r = feed({full});
  EXPECT_EQ(r.ed.line, full);
  EXPECT_EQ(r.beeps, 0);

  r = feed({full, "b"});
  EXPECT_EQ(r.ed.line, full);
  EXPECT_EQ(r.beeps, 1);

  // In overwrite mode only characters that extend the line count.
  r = feed({full, kHome, "bb"});
  EXPECT_EQ(r.ed.line, "bb" + full.substr(2));
  EXPECT_EQ(r.beeps, 0);
  // From cursor 254 the first b would only replace a character, but the second would make 256. The
  // group is refused as a whole, so not even the first one is entered.
  r = feed({full, kLeft, "bb"});
  EXPECT_EQ(r.ed.line, full);
  EXPECT_EQ(r.beeps, 1);

  // In insert mode each character makes the line longer wherever the cursor stands, so a full line
  // refuses one even at position 0.
  r = feed({full, kHome, kIns, "b"});
  EXPECT_EQ(r.ed.line, full);
  EXPECT_EQ(r.beeps, 1);

  // Right at the end types a space, which a full line has no room for.
  r = feed({full, kRight});
  EXPECT_EQ(r.ed.line, full);
  EXPECT_EQ(r.beeps, 1);

  // 250 + 6 spaces passes the limit: the tab is refused, not cut short.
  r = feed({std::string(250, 'a'), kTab});
  // The six blanks follow from the tab stops: 250 % 8 is 2, and 8 - 2 is 6.
  EXPECT_EQ(r.ed.line.size(), 250u);
  EXPECT_EQ(r.beeps, 1);
}

TEST(LineEditor, GroupRefusedWhole) {
  // The 250 characters are typed in before the second step begins, so only its group of seven is
  // refused, since it would make 257. Nothing of it is cut off to fill the five free places.
  Result r = feed({std::string(250, 'a'), "bcdefgh"});
  EXPECT_EQ(r.ed.line, std::string(250, 'a'));
  EXPECT_EQ(r.ed.cursor, 250u);
  EXPECT_EQ(r.beeps, 1);
  // Checked directly because feed overwrites the group at the next step and would hide leftovers.
  EXPECT_TRUE(r.ed.group.empty());

  // Five characters fill the line to exactly 255.
  r = feed({std::string(250, 'a'), "bcdef"});
  EXPECT_EQ(r.ed.line, std::string(250, 'a') + "bcdef");
  EXPECT_EQ(r.beeps, 0);
}

// Which character bytes are entered and which act as keys.
TEST(KeyTable, CharacterBytes) {
  // The control bytes without a meaning of their own. From 20h up every byte is entered, including
  // E0h, which counts as a gray key only with a scan code other than 0.
  const std::string entered = "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A";
  // Starts at 1 because 00h is turned into a key with a scan code; the next test covers it.
  for (int b = 1; b < 0x100; ++b) {
    const bool character = b >= 0x20 || entered.find(static_cast<char>(b)) != std::string::npos;
    KeyAction a = key_action(key_for_byte(static_cast<uint8_t>(b)));
    EXPECT_EQ(a.action == Action::kCharacter, character) << "byte " << b;
    if (character) {
      EXPECT_EQ(a.ch, b);
    }
  }
}

TEST(KeyTable, RedirectedBytes) {
  EXPECT_EQ(key_action(key_for_byte(0x0D)).action, Action::kEnter);
  EXPECT_EQ(key_action(key_for_byte(0x0A)).action, Action::kLineFeed);
  EXPECT_EQ(key_action(key_for_byte(0x03)).action, Action::kBreak);
  EXPECT_EQ(key_action(key_for_byte(0x08)).action, Action::kBackspace);
  // A 00h byte is Ctrl+2, not the empty code of Ctrl-Break.
  EXPECT_EQ(key_action(key_for_byte(0x00)).action, Action::kBeep);
}

TEST(KeyTable, ExtendedKeys) {
  // Holds the ends of the ranges that beep, such as 54h and 71h, 78h and 83h, and 87h and 8Ch, and
  // codes just outside them, such as 85h, 86h and 8Dh, which do nothing.
  struct {
    uint8_t scan;
    Action action;
  } table[] = {
      {0x4B, Action::kLeft},        {0x4D, Action::kRight},    {0x47, Action::kHome},
      {0x4F, Action::kEnd},         {0x73, Action::kWordLeft}, {0x74, Action::kWordRight},
      {0x75, Action::kDeleteToEnd}, {0x53, Action::kDelete},   {0x52, Action::kToggleInsert},
      {0x48, Action::kBeep},        {0x50, Action::kBeep},     {0x49, Action::kBeep},
      {0x51, Action::kBeep},        {0x77, Action::kBeep},     {0x84, Action::kBeep},
      {0x76, Action::kBeep},        {0x0F, Action::kBeep},     {0x72, Action::kBeep},
      {0x03, Action::kBeep},        {0x10, Action::kBeep},     {0x32, Action::kBeep},
      {0x1E, Action::kBeep},        {0x78, Action::kBeep},     {0x83, Action::kBeep},
      {0x54, Action::kBeep},        {0x71, Action::kBeep},     {0x87, Action::kBeep},
      {0x8C, Action::kBeep},        {0x3B, Action::kNone},     {0x44, Action::kNone},
      {0x85, Action::kNone},        {0x86, Action::kNone},     {0x1C, Action::kNone},
      {0x8D, Action::kNone},
  };
  for (const auto& row : table) {
    EXPECT_EQ(key_action(Key{0, row.scan}).action, row.action) << "scan " << int(row.scan);
    // The same scan code has to act alike when the character is E0h. This holds for the whole
    // table because no row has scan code 0, which would make E0h an ordinary character.
    EXPECT_EQ(key_action(Key{0xE0, row.scan}).action, row.action) << "gray " << int(row.scan);
  }
}

}  // namespace
}  // namespace vt
