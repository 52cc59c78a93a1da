#include "platform/windows_console.h"

#include "gtest/gtest.h"

namespace vt {
namespace {

constexpr uint32_t kShift = kConsoleShift;
constexpr uint32_t kCtrl = kConsoleLeftCtrl;
constexpr uint32_t kAlt = kConsoleLeftAlt;
constexpr uint32_t kAltGr = kConsoleRightAlt | kConsoleLeftCtrl;

ConsoleKey down(uint16_t vk, uint16_t scan, char16_t ch, uint32_t control = 0) {
  return {true, vk, scan, ch, control};
}

// Key records as a US keyboard sends them, against the BIOS codes the
// line editor's key table is written for; among them the keys a terminal
// cannot send at all.
TEST(WindowsConsole, KeysAsTheBiosGivesThem) {
  struct Case {
    const char* what;
    ConsoleKey record;
    Key bios;
  };
  const Case cases[] = {
      {"a", down('A', 0x1E, u'a'), {'a', 0x1E}},
      {"Shift+A", down('A', 0x1E, u'A', kShift), {'A', 0x1E}},
      {"Ctrl+A", down('A', 0x1E, 0x01, kCtrl), {0x01, 0x1E}},
      {"Alt+X", down('X', 0x2D, u'x', kAlt), {0x00, 0x2D}},
      {"Alt+1", down('1', 0x02, u'1', kAlt), {0x00, 0x78}},
      {"Alt+=", down(0xBB, 0x0D, u'=', kAlt), {0x00, 0x83}},
      {"AltGr+Q types @ on a German layout", down('Q', 0x10, u'@', kAltGr), {'@', 0x10}},
      {"e-acute on its own key", down(0xBF, 0x08, u'\u00E9'), {0x82, 0x08}},
      {"Enter", down(0x0D, 0x1C, u'\r'), {0x0D, 0x1C}},
      {"Ctrl+Enter", down(0x0D, 0x1C, u'\n', kCtrl), {0x0A, 0x1C}},
      {"Backspace", down(0x08, 0x0E, 0x08), {0x08, 0x0E}},
      {"Ctrl+Backspace", down(0x08, 0x0E, 0x7F, kCtrl), {0x7F, 0x0E}},
      {"Esc", down(0x1B, 0x01, 0x1B), {0x1B, 0x01}},
      {"Tab", down(0x09, 0x0F, u'\t'), {0x09, 0x0F}},
      {"Shift+Tab", down(0x09, 0x0F, u'\t', kShift), {0x00, 0x0F}},
      {"Ctrl+Tab", down(0x09, 0x0F, u'\t', kCtrl), {0x00, 0x94}},
      {"Ctrl+2", down('2', 0x03, 0, kCtrl), {0x00, 0x03}},
      {"Ctrl+6", down('6', 0x07, 0x1E, kCtrl), {0x1E, 0x07}},
      {"Ctrl+Break", down(kVkCancel, 0x46, 0, kCtrl), {0x00, 0x00}},
      {"Ctrl+PrtSc, seen as its release", {false, 0x2C, 0x37, 0, kCtrl}, {0x00, 0x72}},
      {"Left", down(0x25, 0x4B, 0, kConsoleEnhanced), {0x00, 0x4B}},
      {"Ctrl+Left", down(0x25, 0x4B, 0, kCtrl | kConsoleEnhanced), {0x00, 0x73}},
      {"Alt+Up", down(0x26, 0x48, 0, kAlt | kConsoleEnhanced), {0x00, 0x98}},
      {"keypad Home, Num Lock off", down(0x24, 0x47, 0), {0x00, 0x47}},
      {"keypad 7, Num Lock on", down(0x67, 0x47, u'7'), {'7', 0x47}},
      {"Ctrl+End", down(0x23, 0x4F, 0, kCtrl | kConsoleEnhanced), {0x00, 0x75}},
      {"Del", down(0x2E, 0x53, 0, kConsoleEnhanced), {0x00, 0x53}},
      {"Ctrl+Del", down(0x2E, 0x53, 0, kCtrl | kConsoleEnhanced), {0x00, 0x93}},
      {"Ins", down(0x2D, 0x52, 0, kConsoleEnhanced), {0x00, 0x52}},
      {"F1", down(0x70, 0x3B, 0), {0x00, 0x3B}},
      {"Shift+F10", down(0x79, 0x44, 0, kShift), {0x00, 0x5D}},
      {"Alt+F4", down(0x73, 0x3E, 0, kAlt), {0x00, 0x6B}},
      {"F12", down(0x7B, 0x58, 0), {0x00, 0x86}},
      {"Ctrl+F11", down(0x7A, 0x57, 0, kCtrl), {0x00, 0x89}},
      {"a box-drawing character typed by its code", {false, kVkMenu, 0x38, u'\u2554'}, {0xC9, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleKeyMeaning m = console_key_meaning(c.record);
    ASSERT_EQ(m.kind, ConsoleKeyMeaning::kKey);
    EXPECT_EQ(m.key, c.bios);
  }
}

TEST(WindowsConsole, RecordsThatAreNoKey) {
  const ConsoleKey cases[] = {
      {false, 'A', 0x1E, u'a', 0},   // a release
      down(0x10, 0x2A, 0, kShift),   // Shift alone
      down(0x11, 0x1D, 0, kCtrl),    // Ctrl alone
      down(kVkMenu, 0x38, 0, kAlt),  // Alt alone
      {false, kVkMenu, 0x38, 0, 0},  // Alt released with nothing composed
      down(0x2C, 0x37, 0),           // Print Screen without Ctrl
      down(0x14, 0x3A, 0),           // Caps Lock
      down(0, 0, 0xDE00),            // second half of a surrogate pair
  };
  for (const ConsoleKey& k : cases) {
    SCOPED_TRACE(k.virtual_key);
    EXPECT_EQ(console_key_meaning(k).kind, ConsoleKeyMeaning::kNothing);
  }
}

TEST(WindowsConsole, CharactersOutsideCodePage437Beep) {
  EXPECT_EQ(console_key_meaning(down(0, 0, u'\u20AC')).kind, ConsoleKeyMeaning::kBeep);  // euro
  EXPECT_EQ(console_key_meaning(down(0, 0, 0xD83D)).kind, ConsoleKeyMeaning::kBeep);     // emoji
}

TEST(WindowsConsole, CursorShapes) {
  struct Case {
    uint8_t start, end;
    uint32_t percent;
    bool visible;
  };
  const Case cases[] = {
      {7, 7, 12, true},      // colour underline
      {4, 7, 50, true},      // colour insert shape
      {0, 7, 100, true},     // block
      {12, 12, 7, true},     // monochrome underline
      {4, 12, 64, true},     // monochrome insert shape
      {0x20, 7, 25, false},  // hidden
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.start) << "-" << int(c.end));
    ConsoleCursorShape s = console_cursor_shape(c.start, c.end);
    EXPECT_EQ(s.visible, c.visible);
    if (c.visible) {
      EXPECT_EQ(s.percent, c.percent);
    }
  }
  // The insert shape is always the taller one.
  EXPECT_GT(console_cursor_shape(4, 7).percent, console_cursor_shape(7, 7).percent);
}

// The window closed, a log-off and a shut-down are the hang-up, which the
// run outlives as long as the host lets it; Ctrl+C and Ctrl+Break are the
// break keys.
TEST(WindowsConsole, ControlEvents) {
  EXPECT_EQ(console_event_meaning(0), ConsoleEventMeaning::kInterrupt);
  EXPECT_EQ(console_event_meaning(1), ConsoleEventMeaning::kInterrupt);
  for (uint32_t hang_up : {2u, 5u, 6u}) {
    EXPECT_EQ(console_event_meaning(hang_up), ConsoleEventMeaning::kHangUp) << hang_up;
  }
  EXPECT_EQ(console_event_meaning(3), ConsoleEventMeaning::kOther);
  EXPECT_EQ(console_event_meaning(7), ConsoleEventMeaning::kOther);
}

}  // namespace
}  // namespace vt
