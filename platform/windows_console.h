// The Windows console in BIOS terms: key records as BIOS key codes and
// BIOS cursor lines as the console's cursor. Plain data in, plain data out,
// with no Windows header, so every host tests them.
#ifndef VORTELAN_PLATFORM_WINDOWS_CONSOLE_H_
#define VORTELAN_PLATFORM_WINDOWS_CONSOLE_H_

#include <cstdint>

#include "platform/dos.h"

namespace vt {

// The fields of a console key record (KEY_EVENT_RECORD) that matter.
struct ConsoleKey {
  bool down = true;
  uint16_t virtual_key = 0;
  uint16_t scan = 0;  // the keyboard's scan code
  char16_t ch = 0;    // the UTF-16 unit the key typed, 0 for none
  uint32_t control = 0;
};

// Bits of the record's control-key state.
enum ConsoleControl : uint32_t {
  kConsoleRightAlt = 0x0001,
  kConsoleLeftAlt = 0x0002,
  kConsoleRightCtrl = 0x0004,
  kConsoleLeftCtrl = 0x0008,
  kConsoleShift = 0x0010,
  kConsoleEnhanced = 0x0100,
};

// Virtual-key codes that the layer itself looks at.
enum ConsoleVirtualKey : uint16_t {
  kVkCancel = 0x03,  // Ctrl+Break
  kVkMenu = 0x12,    // Alt
};

struct ConsoleKeyMeaning {
  enum Kind : uint8_t {
    kNothing,  // a key release, a shift key alone, a key with no BIOS code
    kKey,      // `key`
    kBeep,     // a character with no CP437 form
  };
  Kind kind = kNothing;
  Key key;
};

// One key record as the BIOS would have given the key. Extended keys come
// with character byte 00h (never E0h), Ctrl+Break as both bytes 0.
ConsoleKeyMeaning console_key_meaning(const ConsoleKey& k);

// What the console's control events (CTRL_*_EVENT) are to a run.
enum class ConsoleEventMeaning : uint8_t {
  kInterrupt,  // Ctrl+C, Ctrl+Break: the break state decides
  kHangUp,     // the window closed, the user logging off, the system shutting down
  kOther,      // left to the host
};
ConsoleEventMeaning console_event_meaning(uint32_t event);

// The console's cursor (size in percent of the cell, shown or not) for the
// BIOS cursor lines: start bit 5 hides it; lines 0-7 make a colour cell,
// a higher end line the monochrome cell of 14 lines.
struct ConsoleCursorShape {
  uint32_t percent = 25;
  bool visible = true;
};
ConsoleCursorShape console_cursor_shape(uint8_t start_line, uint8_t end_line);

}  // namespace vt

#endif  // VORTELAN_PLATFORM_WINDOWS_CONSOLE_H_
