#include "platform/windows_console.h"

#include <optional>

#include "platform/cp437.h"

namespace vt {
namespace {

// Virtual-key codes of the keys with codes of their own.
enum : uint16_t {
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkEscape = 0x1B,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkSnapshot = 0x2C,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVk2 = 0x32,
  kVkF1 = 0x70,
  kVkF11 = 0x7A,
  kVkF12 = 0x7B,
};

// Scan codes of an extended key alone and with Shift, Ctrl and Alt.
struct Extended {
  uint16_t vk;
  uint8_t plain, shift, ctrl, alt;
};

constexpr Extended kExtended[] = {
    {kVkUp, 0x48, 0x48, 0x8D, 0x98},     {kVkDown, 0x50, 0x50, 0x91, 0xA0},
    {kVkLeft, 0x4B, 0x4B, 0x73, 0x9B},   {kVkRight, 0x4D, 0x4D, 0x74, 0x9D},
    {kVkHome, 0x47, 0x47, 0x77, 0x97},   {kVkEnd, 0x4F, 0x4F, 0x75, 0x9F},
    {kVkPrior, 0x49, 0x49, 0x84, 0x99},  {kVkNext, 0x51, 0x51, 0x76, 0xA1},
    {kVkInsert, 0x52, 0x52, 0x92, 0xA2}, {kVkDelete, 0x53, 0x53, 0x93, 0xA3},
    {kVkF11, 0x85, 0x87, 0x89, 0x8B},    {kVkF12, 0x86, 0x88, 0x8A, 0x8C},
};

struct Mods {
  bool shift, ctrl, alt;
};

ConsoleKeyMeaning key(uint8_t ch, uint8_t scan) {
  return {ConsoleKeyMeaning::kKey, Key{ch, scan}};
}

uint8_t pick(Mods m, uint8_t plain, uint8_t shift, uint8_t ctrl, uint8_t alt) {
  return m.alt ? alt : m.ctrl ? ctrl : m.shift ? shift : plain;
}

std::optional<ConsoleKeyMeaning> extended(const ConsoleKey& k, Mods m) {
  if (k.virtual_key >= kVkF1 && k.virtual_key < kVkF1 + 10) {
    const uint8_t i = static_cast<uint8_t>(k.virtual_key - kVkF1);
    return key(0, pick(m, 0x3B + i, 0x54 + i, 0x5E + i, 0x68 + i));
  }
  for (const Extended& e : kExtended) {
    if (e.vk == k.virtual_key) return key(0, pick(m, e.plain, e.shift, e.ctrl, e.alt));
  }
  return std::nullopt;
}

}  // namespace

ConsoleKeyMeaning console_key_meaning(const ConsoleKey& k) {
  const Mods m{(k.control & kConsoleShift) != 0,
               (k.control & (kConsoleLeftCtrl | kConsoleRightCtrl)) != 0,
               (k.control & (kConsoleLeftAlt | kConsoleRightAlt)) != 0};
  const uint8_t scan = static_cast<uint8_t>(k.scan);
  if (!k.down) {
    // Print Screen reaches a console as its release only; a character
    // composed on the keypad with Alt comes with the release of Alt.
    if (k.virtual_key == kVkSnapshot && m.ctrl) return key(0, 0x72);
    if (k.virtual_key != kVkMenu || k.ch == 0) return {};
  }
  if (k.virtual_key == kVkCancel) return key(0, 0);  // Ctrl+Break
  if (k.virtual_key == kVkShift || k.virtual_key == kVkControl || k.virtual_key == kVkMenu) {
    if (k.down) return {};
  }
  if (std::optional<ConsoleKeyMeaning> e = extended(k, m)) {
    // Keypad keys with Num Lock on type digits instead.
    if (k.ch == 0 || (k.control & kConsoleEnhanced)) return *e;
  }
  switch (k.virtual_key) {
    case kVkTab:
      return key(m.alt || m.ctrl || m.shift ? 0 : 0x09, pick(m, 0x0F, 0x0F, 0x94, 0xA5));
    case kVkBack:
      return m.alt ? key(0, 0x0E) : m.ctrl ? key(0x7F, 0x0E) : key(0x08, 0x0E);
    case kVkReturn:
      return m.alt ? key(0, 0x1C) : m.ctrl ? key(0x0A, 0x1C) : key(0x0D, 0x1C);
    case kVkEscape:
      return m.alt ? key(0, 0x01) : key(0x1B, 0x01);
  }
  // Ctrl+2 types NUL, which the console does not pass on as a character.
  if (k.virtual_key == kVk2 && m.ctrl && !m.alt) return key(0, 0x03);
  // Alt without Ctrl: the key's own code (the digit row has codes of its
  // own). Ctrl with Alt is AltGr, which types characters.
  if (m.alt && !m.ctrl && k.down && scan != 0) {
    return key(0, scan >= 0x02 && scan <= 0x0D ? static_cast<uint8_t>(scan + 0x76) : scan);
  }
  if (k.ch == 0) return {};
  if (k.ch >= 0xDC00 && k.ch <= 0xDFFF) return {};  // the second half of a pair, beeped once
  if (k.ch >= 0xD800 && k.ch <= 0xDBFF) return {ConsoleKeyMeaning::kBeep, {}};
  if (k.ch < 0x20 || k.ch == 0x7F) return key(static_cast<uint8_t>(k.ch), scan);
  std::optional<uint8_t> b = cp437_from_unicode(k.ch);
  if (!b) return {ConsoleKeyMeaning::kBeep, {}};
  return key(*b, k.down ? scan : 0);
}

ConsoleCursorShape console_cursor_shape(uint8_t start_line, uint8_t end_line) {
  if (start_line & 0x20) return {25, false};
  const int start = start_line & 0x1F;
  const int end = end_line & 0x1F;
  const int cell = end >= 8 ? 14 : 8;
  const int lines = end >= start ? end - start + 1 : cell;
  int percent = lines * 100 / cell;
  if (percent < 1) percent = 1;
  if (percent > 100) percent = 100;
  return {static_cast<uint32_t>(percent), true};
}

ConsoleEventMeaning console_event_meaning(uint32_t event) {
  // CTRL_C_EVENT 0, CTRL_BREAK_EVENT 1, CTRL_CLOSE_EVENT 2, CTRL_LOGOFF_EVENT 5,
  // CTRL_SHUTDOWN_EVENT 6.
  switch (event) {
    case 0:
    case 1:
      return ConsoleEventMeaning::kInterrupt;
    case 2:
    case 5:
    case 6:
      return ConsoleEventMeaning::kHangUp;
    default:
      return ConsoleEventMeaning::kOther;
  }
}

}  // namespace vt
