// Terminal input bytes as PC keyboard keys.
//
// A terminal sends characters, control bytes and escape sequences; the
// program expects BIOS key codes: the character byte and the key's scan
// code, as the enhanced keyboard service gives them. Extended keys (arrows,
// Home, F1 and the like) come with character byte 00h, never E0h, so that a
// typed E0h (alpha) cannot be taken for one. Scan codes of character keys are
// those of the US layout; a character typed with no key of its own (a UTF-8
// letter such as e-acute) has scan code 0, as a code entered on the keypad.
#ifndef VORTELAN_PLATFORM_KEYS_H_
#define VORTELAN_PLATFORM_KEYS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace vt {

// How the terminal's bytes are to be read.
struct KeyInput {
  uint8_t erase = 0x7F;  // the terminal's erase character: Backspace
  bool utf8 = true;      // characters arrive as UTF-8 rather than CP437 bytes
};

// What the first bytes of the input stand for.
struct KeyEvent {
  enum Kind : uint8_t {
    kNeedMore,  // a prefix of a longer form: wait a little for the rest
    kKey,       // a key: `key`
    kBeep,      // a character with no CP437 form, or not a character at all
    kNothing,   // a sequence with no key of ours: swallowed whole
  };
  Kind kind = kNeedMore;
  Key key;
  size_t used = 0;  // bytes taken from the input; 0 only with kNeedMore
};

// Decodes the first key of `bytes`. With `complete` set no further bytes are
// coming soon (the short wait after an Esc has passed), so a prefix is taken
// for what it is: a lone Esc is Esc, and Esc with one byte is Alt with it.
KeyEvent decode_key(std::string_view bytes, const KeyInput& in, bool complete);

// Finds a cursor position report (ESC [ row ; col R) in `bytes`, takes it
// out and gives its place as 0-based row and column. Bytes around it are
// kept: they are keys typed meanwhile.
bool take_cursor_report(std::string* bytes, Cursor* at);

}  // namespace vt

#endif  // VORTELAN_PLATFORM_KEYS_H_
