// The Windows console as the PC's keyboard and text screen.
//
// Keys come from the console's input records as BIOS key codes; when
// standard input is not a console, its bytes are read as keys, as a
// terminal's would be, and its end reads as Ctrl-Break. The screen is the
// console window: the BIOS screen is the visible part of the buffer, and
// glyphs go out as UTF-16 whatever the console's code page, held and sent
// as one write a tenth of a second.
#ifndef VORTELAN_PLATFORM_WIN32_CONSOLE_H_
#define VORTELAN_PLATFORM_WIN32_CONSOLE_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/dos.h"

namespace vt {

class Win32Console {
 public:
  // `keys` is read for keys, `screen` shows the screen (null: no screen,
  // writes vanish); both are Win32 handles.
  Win32Console(void* keys, void* screen);
  ~Win32Console();  // restores the console as found
  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;

  bool key_available();
  Key read_key();
  void flush_typeahead();
  uint8_t flush_and_wait_key();

  // Waits until a key is waiting (true) or the window changed size
  // (false), taking no key; the change is then answered once.
  bool wait_key();
  ScreenChange take_change();

  int columns();
  int rows();
  Cursor get_cursor();
  void set_cursor(Cursor c);
  void set_cursor_shape(uint8_t start_line, uint8_t end_line);
  void write(std::string_view bytes);
  void put(Cursor at, std::string_view bytes);
  // What the window shows from `at` on, as CP437 bytes.
  std::string read(Cursor at, size_t count);
  void scroll_up(int top, int bottom);

  // Sends the text that writes hold back (for up to a tenth of a second):
  // before the program writes to the console another way, or waits.
  void send_held();
  // Sends what is held; input modes and cursor as found; the next key
  // wait takes the console again.
  void restore();

  // From the console control handler: Ctrl+Break, whatever the program is doing.
  void break_pressed();
  // From the control handler: Ctrl+C. It is a key while the console is the
  // program's; a console that signals it even then (as Wine's on a
  // terminal does) has it queued as the key.
  void ctrl_c_pressed();

 private:
  struct ConsolePair;  // the keys and screen handles and what is known of each
  std::unique_ptr<ConsolePair> con_;
};

}  // namespace vt

#endif  // VORTELAN_PLATFORM_WIN32_CONSOLE_H_
