// A BIOS text screen shown on a VT100-style terminal.
//
// The model keeps the cursor the way the BIOS does (teletype wrapping at the
// row end, scrolling below the bottom row) and turns every operation into
// terminal bytes (escapes.h lists the sequences) that leave the terminal's
// cursor in the same place. The bytes do not depend on the terminal's
// output modes: a line feed away from column 0 is followed by an explicit
// column, so they are right with and without newline translation.
#ifndef VORTELAN_PLATFORM_POSIX_SCREEN_MODEL_H_
#define VORTELAN_PLATFORM_POSIX_SCREEN_MODEL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace vt {

struct ScreenModel {
  int columns = 80;
  int rows = 25;
  Cursor cursor;
  // The cursor's row on the terminal is known, so absolute moves are safe.
  // Without it moves are relative to where the terminal's cursor is.
  bool row_known = true;
  // Glyphs as UTF-8; otherwise CP437 bytes, with the control bytes, which a
  // terminal would act on, shown as '?' (and 00h as a blank).
  bool utf8 = true;
  // The terminal cannot place its cursor: only glyphs, CR, LF, BS and the
  // bell are sent, and operations that place glyphs or the cursor elsewhere
  // are followed in the model alone.
  bool teletype = false;

  // Teletype output: CR, LF, BS and BEL act, every other byte is a glyph.
  void write(std::string_view bytes, std::string* out);
  // Glyphs at `at`, cut at the row end; the cursor stays where it is. The
  // terminal's cursor is brought back by the next operation or `settle`, so
  // that glyphs put on the next row at its start continue the row as the
  // terminal's own wrap would, and the terminal keeps the rows as one line
  // when it is resized.
  void put(Cursor at, std::string_view bytes, std::string* out);
  void move(Cursor to, std::string* out);
  // Rows `top` to `bottom` up by one, `bottom` blanked; the cursor stays.
  void scroll_up(int top, int bottom, std::string* out);
  // The terminal's cursor to the model's, before a wait or a look away.
  void settle(std::string* out);
  // What the screen holds from `at` on, up to the row end: the bytes written
  // there, blanks where nothing was.
  std::string read(Cursor at, size_t count);

 private:
  void glyphs(std::string_view bytes, std::string* out) const;
  void line_feed(std::string* out);
  void go(Cursor to, std::string* out);
  Cursor clamp(Cursor c) const;
  // The cells at the current size, rows kept from the top, each cut or
  // padded.
  void fit();
  void scroll_cells(int top, int bottom);
  std::string& row_cells(int row);

  // The rows of cells, the top one at `top_`: a scroll of the whole screen
  // moves no row.
  std::vector<std::string> cells_;
  size_t top_ = 0;

  // After a put the terminal's cursor stands at `term_`, maybe past the last
  // column about to wrap, rather than at `cursor`.
  bool owed_ = false;
  Cursor term_;
  bool wrap_pending_ = false;
};

// The terminal's cursor style for BIOS cursor lines: an underline for a
// thin shape, a block for a tall one, hidden when start bit 5 is set.
std::string cursor_shape_bytes(uint8_t start_line, uint8_t end_line);
// Back to the terminal's own cursor, shown.
std::string_view cursor_default_bytes();

}  // namespace vt

#endif  // VORTELAN_PLATFORM_POSIX_SCREEN_MODEL_H_
