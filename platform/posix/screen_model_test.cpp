/*
 * Checks the screen model from both sides: the bytes it sends, and the picture and cursor those
 * bytes leave behind. A randomized test runs the same operations on the model and on a plain BIOS
 * cell grid, feeds the model's bytes to a small terminal emulator, and compares all three after
 * each step. The tests after it pin exact byte strings for wrapping, consecutive puts, teletype
 * mode, moves, scrolls and cursor shapes. Their steps share one model, so each expected string
 * depends on the cursor and pending wrap left by the steps before it.
 */
#include "platform/posix/screen_model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace vt {
namespace {

// A small VT100-style terminal: enough of one to follow the model's bytes,
// with the deferred wrap at the last column that real terminals have, and
// with newline translation (LF also returns the carriage) on or off.
struct Vt {
  int rows, cols;
  bool onlcr;
  int r = 0, c = 0;
  // While this is set, `c` still names the last column, where the glyph just went; the row changes
  // only when another glyph arrives.
  bool wrap_pending = false;
  // The scroll region, 0-based with both ends included.
  int top = 0, bottom;
  int saved_r = 0, saved_c = 0;
  int bells = 0;
  std::vector<std::u32string> cells;

  Vt(int rows_, int cols_, bool onlcr_)
      : rows(rows_),
        cols(cols_),
        onlcr(onlcr_),
        bottom(rows_ - 1),
        cells(rows_, std::u32string(cols_, U' ')) {}

  // Scrolls only from the region's bottom row. After the erase the vector is one row short, so
  // inserting at `bottom` puts the blank row exactly there and leaves the rows below the region in
  // place.
  void index() {
    if (r == bottom) {
      cells.erase(cells.begin() + top);
      cells.insert(cells.begin() + bottom, std::u32string(cols, U' '));
    } else if (r < rows - 1) {
      ++r;
    }
  }

  // With 6 columns, a glyph at c = 5 leaves c at 5 with the wrap pending; the next one first goes
  // to column 0 of the row below, scrolling if need be.
  void glyph(char32_t ch) {
    if (wrap_pending) {
      c = 0;
      index();
      wrap_pending = false;
    }
    cells[r][c] = ch;
    if (c == cols - 1) {
      wrap_pending = true;
    } else {
      ++c;
    }
  }

  void csi(const std::vector<int>& p, char final) {
    // A missing or zero parameter takes the default, so a bare CSI r sets the region back to the
    // whole screen.
    auto arg = [&](size_t i, int dflt) { return i < p.size() && p[i] > 0 ? p[i] : dflt; };
    // Any CSI sequence drops a pending wrap, which is what lets the model clear one by sending a
    // column the cursor is already on.
    wrap_pending = false;
    switch (final) {
      case 'H':
        r = std::min(arg(0, 1), rows) - 1;
        c = std::min(arg(1, 1), cols) - 1;
        break;
      case 'G':
        c = std::min(arg(0, 1), cols) - 1;
        break;
      case 'A':
        r = std::max(r - arg(0, 1), 0);
        break;
      case 'B':
        r = std::min(r + arg(0, 1), rows - 1);
        break;
      case 'r':
        top = arg(0, 1) - 1;
        bottom = arg(1, rows) - 1;
        // Setting a region homes the cursor, so a scroll that did not save and restore it would
        // fail the cursor comparison.
        r = c = 0;
        break;
      case 'K':
        cells[r] = std::u32string(cols, U' ');
        break;
      default:
        FAIL() << "unexpected CSI " << final;
    }
  }

  void feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b == '\r') {
        c = 0;
        wrap_pending = false;
        ++i;
      } else if (b == '\n') {
        if (onlcr) c = 0;
        wrap_pending = false;
        index();
        ++i;
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else if (b == '\b') {
        // With a wrap pending, a backspace only cancels the wrap and stays on the last column.
        if (c > 0 && !wrap_pending) --c;
        wrap_pending = false;
        ++i;
      } else if (b == 0x1B && i + 1 < bytes.size() &&
                 (bytes[i + 1] == '7' || bytes[i + 1] == '8')) {
        if (bytes[i + 1] == '7') {
          saved_r = r;
          saved_c = c;
        } else {
          r = saved_r;
          c = saved_c;
          wrap_pending = false;
        }
        i += 2;
      } else if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i += 2;
        // Starts with one zero to collect digits into: "2;1" goes {0}, {2}, {2,0}, {2,1}.
        std::vector<int> p{0};
        while (i < bytes.size() && (isdigit(bytes[i]) || bytes[i] == ';')) {
          if (bytes[i] == ';') {
            p.push_back(0);
          } else {
            p.back() = p.back() * 10 + (bytes[i] - '0');
          }
          ++i;
        }
        ASSERT_LT(i, bytes.size());
        csi(p, bytes[i++]);
      } else {
        ASSERT_GE(b, 0x20) << "raw control byte reached the terminal";
        // UTF-8 to one character.
        size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload bits: for E2 98 BA, len is 3 and the mask 0Fh,
        // giving 2, then 98h, then 263Ah.
        char32_t ch = len == 1 ? b : b & (0x3F >> (len - 1));
        for (size_t k = 1; k < len; ++k) ch = (ch << 6) | (bytes[i + k] & 0x3F);
        glyph(ch);
        i += len;
      }
    }
  }
};

// The BIOS screen as cells, to hold the terminal's picture against.
struct Bios {
  int rows, cols;
  Cursor cur;
  std::vector<std::string> cells;
  Bios(int rows_, int cols_) : rows(rows_), cols(cols_), cells(rows_, std::string(cols_, ' ')) {}
  void down() {
    if (cur.row < rows - 1) {
      ++cur.row;
    } else {
      scroll(0, rows - 1);
    }
  }
  void scroll(int t, int b) {
    cells.erase(cells.begin() + t);
    cells.insert(cells.begin() + b, std::string(cols, ' '));
  }
  // Wraps as soon as the last column is filled, with no deferred state, so the cursor's column
  // stays below `cols`. LF keeps the column.
  void write(std::string_view s) {
    for (char ch : s) {
      if (ch == '\r') {
        cur.col = 0;
      } else if (ch == '\n') {
        down();
      } else if (ch == '\b') {
        if (cur.col > 0) --cur.col;
      } else if (ch != '\a') {
        cells[cur.row][cur.col] = ch;
        if (++cur.col == cols) {
          cur.col = 0;
          down();
        }
      }
    }
  }
  // Control bytes are stored as cells here rather than acted on, text past the row end is dropped,
  // and `cur` does not move.
  void put(Cursor at, std::string_view s) {
    for (size_t i = 0; i < s.size() && at.col + static_cast<int>(i) < cols; ++i) {
      cells[at.row][at.col + i] = s[i];
    }
  }
  std::u32string row_glyphs(int row) const {
    std::u32string out;
    for (char ch : cells[row]) out.push_back(cp437_glyph(static_cast<uint8_t>(ch)));
    return out;
  }
};

TEST(ScreenModel, TerminalFollowsTheModelThroughEveryOperation) {
  // The length is given and the NUL appended apart, so the pool has 14 bytes: letters, the four
  // that act, and codes whose glyphs differ from their ASCII meaning.
  const std::string pool = std::string("abcxyz\r\n\a\b\x01\xC9\x7F", 13) + std::string(1, '\0');
  for (bool onlcr : {false, true}) {
    for (bool row_known : {true, false}) {
      // A fixed seed from 0 to 3 for each combination, so a failing step can be repeated.
      std::mt19937 rng(onlcr * 2 + row_known);
      const int rows = 4, cols = 6;
      ScreenModel m;
      m.rows = rows;
      m.columns = cols;
      m.row_known = row_known;
      m.cursor = {rows - 1, 0};
      Vt vt(rows, cols, onlcr);
      // Must match the model's starting row: with `row_known` off the moves are relative, and a
      // different start would never be corrected.
      vt.r = rows - 1;
      Bios bios(rows, cols);
      bios.cur = m.cursor;
      for (int step = 0; step < 3000; ++step) {
        std::string out;
        std::string text;
        // Up to 8 bytes on a 6-column screen, so writes can wrap and puts can be cut.
        for (int n = rng() % 9; n > 0; --n) text.push_back(pool[rng() % pool.size()]);
        const Cursor at{static_cast<int>(rng() % rows), static_cast<int>(rng() % cols)};
        const int op = static_cast<int>(rng() % 4);
        switch (op) {
          case 0:
            m.write(text, &out);
            bios.write(text);
            break;
          case 1:
            m.move(at, &out);
            bios.cur = at;
            break;
          case 2:
            m.put(at, text, &out);
            bios.put(at, text);
            break;
          case 3: {
            const int t = rng() % rows, b = t + rng() % (rows - t);
            m.scroll_up(t, b, &out);
            bios.scroll(t, b);
            break;
          }
        }
        // A put leaves the terminal's cursor to be brought back later.
        const bool settled = op != 2 || rng() % 2;
        // About half of the puts stay unsettled, so the next operation has to start from the
        // terminal's displaced cursor. The cells are compared either way; only the terminal's
        // cursor has to wait.
        if (settled) m.settle(&out);
        vt.feed(out);
        ASSERT_EQ(m.cursor, bios.cur) << "step " << step;
        if (settled) {
          ASSERT_EQ((Cursor{vt.r, vt.c}), m.cursor) << "step " << step << " onlcr " << onlcr;
          ASSERT_FALSE(vt.wrap_pending) << "step " << step;
        }
        for (int row = 0; row < rows; ++row) {
          ASSERT_EQ(vt.cells[row], bios.row_glyphs(row)) << "step " << step << " row " << row;
          ASSERT_EQ(m.read({row, 0}, cols), bios.cells[row]) << "step " << step << " row " << row;
        }
      }
    }
  }
}

TEST(ScreenModel, TeletypeBytes) {
  ScreenModel m;
  m.columns = 4;
  m.rows = 3;
  std::string out;
  m.write("ab\r\ncd\n", &out);
  EXPECT_EQ(out, "ab\r\ncd\n\x1b[3G");  // the column again after LF
  EXPECT_EQ(m.cursor, (Cursor{2, 2}));

  out.clear();
  m.write("xy\az", &out);  // wraps after the last column and scrolls
  EXPECT_EQ(out, "xy\r\n\az");
  EXPECT_EQ(m.cursor, (Cursor{2, 1}));

  out.clear();
  // Starts at column 1: three glyphs fill the row, and the fourth lands on the next one. The wrap
  // ends at column 0, so no column follows the LF.
  m.write(std::string("\x01\xC4\0\x7F", 4), &out);
  EXPECT_EQ(out, "\u263A\u2500 \r\n\u2302");

  ScreenModel raw;
  raw.utf8 = false;
  out.clear();
  raw.write(std::string("\x01\xC4\0\x1b\x7F", 5), &out);
  EXPECT_EQ(out, "?\xC4 ??");  // no control byte reaches the terminal
}

TEST(ScreenModel, RowsPutOneAfterTheOtherWrapOnTheTerminal) {
  ScreenModel m;
  m.columns = 4;
  m.rows = 3;
  m.cursor = {2, 3};
  std::string out;
  m.put({0, 2}, "ab", &out);
  m.put({1, 0}, "cd", &out);  // no move: the terminal's own wrap
  m.settle(&out);
  EXPECT_EQ(out,
            "\x1b[1;3Hab"
            "cd\x1b[3;4H");

  out.clear();
  m.put({0, 2}, "ab", &out);
  m.put({2, 0}, "cd", &out);  // not the next row: placed
  m.put({0, 0}, "ef", &out);
  m.settle(&out);
  EXPECT_EQ(out, "\x1b[1;3Hab\x1b[3;1Hcd\x1b[1;1Hef\x1b[3;4H");

  out.clear();
  m.put({1, 2}, "gh", &out);
  m.settle(&out);  // back to the same place still clears the pending wrap
  m.move({1, 3}, &out);
  m.put({1, 3}, "i", &out);
  // The put ended on the last column, where the model's cursor also is, so no move is due and only
  // the column is sent, to clear the wrap.
  m.settle(&out);
  EXPECT_EQ(out, "\x1b[2;3Hgh\x1b[3;4H\x1b[2;4Hi\x1b[4G");
}

TEST(ScreenModel, TeletypeSendsNoEscapeSequence) {
  ScreenModel m;
  m.columns = 6;
  m.rows = 3;
  m.teletype = true;
  m.cursor = {2, 0};
  std::string out;
  m.write("ab\bc\r\nde", &out);
  m.move({0, 0}, &out);
  m.put({1, 1}, "xyz", &out);
  m.scroll_up(0, 2, &out);
  m.settle(&out);
  // The cursor is at column 0 after the move, so the three backspaces send nothing and only "f"
  // comes out.
  m.write("\b\b\bf", &out);
  EXPECT_EQ(out, "ab\bc\r\ndef");  // moves are the model's alone
  EXPECT_EQ(m.cursor, (Cursor{0, 1}));
}

TEST(ScreenModel, MovesAreAbsoluteOnlyWhenTheRowIsKnown) {
  ScreenModel m;
  m.cursor = {10, 5};
  std::string out;
  m.move({3, 0}, &out);
  m.move({3, 7}, &out);
  m.move({3, 0}, &out);
  m.move({3, 0}, &out);
  // A change of row sends both coordinates, a change within the row only the column, with CR for
  // column 0, and the repeated move nothing.
  EXPECT_EQ(out, "\x1b[4;1H\x1b[8G\r");

  m.row_known = false;
  out.clear();
  m.move({1, 4}, &out);
  m.move({6, 4}, &out);
  // The target becomes {24, 0}: 18 rows down from row 6, then CR.
  m.move({99, -3}, &out);  // held to the screen
  EXPECT_EQ(out, "\x1b[2A\x1b[5G\x1b[5B\x1b[18B\r");
  EXPECT_EQ(m.cursor, (Cursor{24, 0}));
}

// Scrolled with the cursor saved around it: one row is erased where it
// stands, more are scrolled in a region set for them.
TEST(ScreenModel, ScrollBytes) {
  ScreenModel m;
  m.columns = 4;
  m.rows = 3;
  m.cursor = {0, 1};
  std::string out;
  m.scroll_up(1, 1, &out);
  // The literals are split because a hex escape takes in every hex digit after it: 7 or 8 written
  // straight after \x1b would become part of the number.
  EXPECT_EQ(out,
            "\x1b"
            "7\x1b[2;1H\x1b[2K\x1b"
            "8");
  out.clear();
  m.scroll_up(0, 1, &out);
  EXPECT_EQ(out,
            "\x1b"
            "7\x1b[1;2r\x1b[2;1H\n\x1b[r\x1b"
            "8");
  EXPECT_EQ(m.cursor, (Cursor{0, 1}));
}

TEST(ScreenModel, CursorShapes) {
  EXPECT_EQ(cursor_shape_bytes(7, 7), "\x1b[?25h\x1b[3 q");    // underline
  EXPECT_EQ(cursor_shape_bytes(12, 12), "\x1b[?25h\x1b[3 q");  // monochrome underline
  EXPECT_EQ(cursor_shape_bytes(6, 7), "\x1b[?25h\x1b[3 q");
  EXPECT_EQ(cursor_shape_bytes(4, 7), "\x1b[?25h\x1b[1 q");  // block
  EXPECT_EQ(cursor_shape_bytes(4, 12), "\x1b[?25h\x1b[1 q");
  EXPECT_EQ(cursor_shape_bytes(0x20, 0), "\x1b[?25l");     // hidden
  EXPECT_EQ(cursor_default_bytes(), "\x1b[?25h\x1b[0 q");  // shown, the terminal's own
}

}  // namespace
}  // namespace vt
