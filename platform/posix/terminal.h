// The terminal as the PC's keyboard and text screen.
//
// Keys arrive as BIOS key codes (character byte and scan code), decoded
// from the terminal's bytes and escape sequences. The screen is modelled as
// a BIOS teletype screen: a tracked cursor that wraps at the row end and
// scrolls at the bottom row, shown on the terminal with the escape sequences
// listed in escapes.h.
#ifndef VORTELAN_PLATFORM_POSIX_TERMINAL_H_
#define VORTELAN_PLATFORM_POSIX_TERMINAL_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/dos.h"

namespace vt {

class Terminal {
 public:
  // `keys_fd` is read for keys; `screen_fd` shows the screen (-1: no
  // screen, writes vanish). `utf8`: translate CP437 at the edges.
  Terminal(int keys_fd, int screen_fd, bool utf8);
  ~Terminal();  // restores the terminal as found
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Keyboard. Raw mode is entered at the first key wait (or the first look
  // at the screen, to ask the terminal where its cursor is) and kept until
  // `restore`, so that keys typed between waits are not echoed. Extended
  // keys come with character byte 00h; the end of the key source reads as
  // Ctrl-Break (both bytes 0).
  bool key_available();
  Key read_key();
  void flush_typeahead();
  uint8_t flush_and_wait_key();
  // A key is waiting (true), or the screen changed first (false).
  bool wait_key();
  // Resized or stopped and continued since the last call; the next look at
  // the screen measures it again.
  ScreenChange take_change();
  // No cursor placing (by the terminal's name, or no answer where its
  // cursor is): nothing but glyphs, CR, LF, BS and the bell is sent.
  bool teletype();
  std::string read(Cursor at, size_t count);

  // Screen, in BIOS terms.
  int columns();
  int rows();
  Cursor get_cursor();
  void set_cursor(Cursor c);
  void set_cursor_shape(uint8_t start_line, uint8_t end_line);
  void write(std::string_view bytes);
  void put(Cursor at, std::string_view bytes);
  void scroll_up(int top, int bottom);
  // Sends screen output that is held back.
  void flush();

  // Cooked mode, the cursor shape as found, output flushed. Safe to call
  // more than once; the next key wait enters raw mode again.
  void restore();

 private:
  struct Tty;  // the terminal as taken: its modes, keys read, screen model, output held
  std::unique_ptr<Tty> tty_;
};

}  // namespace vt

#endif  // VORTELAN_PLATFORM_POSIX_TERMINAL_H_
