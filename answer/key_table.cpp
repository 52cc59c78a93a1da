#include "answer/key_table.h"

namespace vt {

namespace {

// Character bytes with a meaning of their own; every other byte is entered.
Action character_action(uint8_t ch) {
  switch (ch) {
    case 0x0D:
      return Action::kEnter;
    case 0x03:
      return Action::kBreak;
    case 0x1D:
      return Action::kLeft;
    case 0x1C:
      return Action::kRight;
    case 0x0B:
      return Action::kHome;
    case 0x0E:
      return Action::kEnd;
    case 0x02:
      return Action::kWordLeft;
    case 0x06:
      return Action::kWordRight;
    case 0x05:
      return Action::kDeleteToEnd;
    case 0x1B:
    case 0x15:
      return Action::kDeleteLine;
    case 0x0A:
      return Action::kLineFeed;
    case 0x08:
      return Action::kBackspace;
    case 0x09:
      return Action::kTab;
    case 0x12:
      return Action::kToggleInsert;
    case 0x14:
      return Action::kFunctionKeys;
    case 0x07:
    case 0x0C:
    case 0x1E:
    case 0x1F:
      return Action::kBeep;
    default:
      return Action::kCharacter;
  }
}

bool alt_letter(uint8_t scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
         (scan >= 0x2C && scan <= 0x32);
}

// Keys without a character, by scan code.
Action extended_action(uint8_t scan) {
  switch (scan) {
    case 0x4B:
      return Action::kLeft;
    case 0x4D:
      return Action::kRight;
    case 0x47:
      return Action::kHome;
    case 0x4F:
      return Action::kEnd;
    case 0x73:
      return Action::kWordLeft;
    case 0x74:
      return Action::kWordRight;
    case 0x75:
      return Action::kDeleteToEnd;
    case 0x53:
      return Action::kDelete;
    case 0x52:
      return Action::kToggleInsert;
    case 0x48:  // Up
    case 0x50:  // Down
    case 0x49:  // PgUp
    case 0x51:  // PgDn
    case 0x77:  // Ctrl+Home
    case 0x84:  // Ctrl+PgUp
    case 0x76:  // Ctrl+PgDn
    case 0x0F:  // Shift+Tab
    case 0x72:  // Ctrl+PrtSc
    case 0x03:  // Ctrl+2
      return Action::kBeep;
    default:
      break;
  }
  const bool shifted_f_key = (scan >= 0x54 && scan <= 0x71) || (scan >= 0x87 && scan <= 0x8C);
  const bool alt_digit = scan >= 0x78 && scan <= 0x83;
  if (shifted_f_key || alt_digit || alt_letter(scan)) return Action::kBeep;
  return Action::kNone;
}

}  // namespace

KeyAction key_action(Key key) {
  if (key.ch == 0 && key.scan == 0) return {Action::kBreak, 0};  // Ctrl-Break
  // E0h with scan code 0 is the character typed as Alt+224, not a gray key.
  const bool extended = key.ch == 0 || (key.ch == 0xE0 && key.scan != 0);
  if (extended) return {extended_action(key.scan), 0};
  return {character_action(key.ch), key.ch};
}

Key key_for_byte(uint8_t byte) {
  // 00h comes from Ctrl+2; with scan code 0 it would read as Ctrl-Break.
  if (byte == 0) return Key{0, 0x03};
  return Key{byte, 0};
}

}  // namespace vt
