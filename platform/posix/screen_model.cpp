// The BIOS screen model and the terminal bytes that mirror it.
#include "platform/posix/screen_model.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/posix/escapes.h"

namespace vt {

namespace {

void csi(std::string* out, int n, char final) {
  *out += esc::kCsi;
  *out += std::to_string(n);
  out->push_back(final);
}

void csi2(std::string* out, int a, int b, char final) {
  *out += esc::kCsi;
  *out += std::to_string(a);
  out->push_back(esc::kNumberSeparator);
  *out += std::to_string(b);
  out->push_back(final);
}

// The bytes that teletype output acts on: CR, LF, BEL and BS.
bool acts(uint8_t b) {
  constexpr uint32_t kActing = (1u << 0x0D) | (1u << 0x0A) | (1u << 0x07) | (1u << 0x08);
  return b <= 0x0D && ((kActing >> b) & 1u) != 0;
}

// Column `col` (0-based) on the current row.
void to_column(std::string* out, int col) {
  if (col == 0) {
    out->push_back('\r');
  } else {
    csi(out, col + 1, esc::kCursorColumn);
  }
}

}  // namespace

Cursor ScreenModel::clamp(Cursor c) const {
  return {std::clamp(c.row, 0, rows - 1), std::clamp(c.col, 0, columns - 1)};
}

void ScreenModel::glyphs(std::string_view bytes, std::string* out) const {
  if (utf8) {
    append_cp437_glyphs(bytes, out);
    return;
  }
  for (char ch : bytes) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (b == 0x00) {
      out->push_back(' ');
    } else if (b < 0x20 || b == 0x7F) {
      out->push_back('?');
    } else {
      out->push_back(ch);
    }
  }
}

void ScreenModel::fit() {
  const size_t width = static_cast<size_t>(std::max(columns, 1));
  const size_t height = static_cast<size_t>(std::max(rows, 1));
  if (cells_.size() == height && cells_[0].size() == width) return;
  // The top row first again, then rows kept from the top.
  std::rotate(cells_.begin(), cells_.begin() + static_cast<ptrdiff_t>(top_), cells_.end());
  top_ = 0;
  cells_.resize(height);
  for (std::string& row : cells_) row.resize(width, ' ');
}

std::string& ScreenModel::row_cells(int row) {
  return cells_[(top_ + static_cast<size_t>(row)) % cells_.size()];
}

void ScreenModel::scroll_cells(int top, int bottom) {
  fit();
  if (top == 0 && bottom == rows - 1) {
    // The whole screen, as at every line feed on the bottom row: the top
    // row becomes the bottom one.
    top_ = (top_ + 1) % cells_.size();
  } else {
    for (int r = top; r < bottom; ++r) std::swap(row_cells(r), row_cells(r + 1));
  }
  std::string& blank = row_cells(bottom);
  std::fill(blank.begin(), blank.end(), ' ');
}

std::string ScreenModel::read(Cursor at, size_t count) {
  fit();
  at = clamp(at);
  const std::string& row = row_cells(at.row);
  return row.substr(static_cast<size_t>(at.col), count);
}

void ScreenModel::line_feed(std::string* out) {
  // The terminal scrolls at its bottom row as the BIOS does; with newline
  // translation on, LF also returns the carriage, so the column is set again.
  out->push_back('\n');
  if (cursor.col > 0 && !teletype) to_column(out, cursor.col);
  if (cursor.row < rows - 1) {
    ++cursor.row;
  } else {
    scroll_cells(0, rows - 1);
  }
}

void ScreenModel::write(std::string_view bytes, std::string* out) {
  settle(out);
  fit();
  cursor = clamp(cursor);
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (acts(b)) {
      ++i;
      if (b == 0x0D) {
        out->push_back('\r');
        cursor.col = 0;
      } else if (b == 0x0A) {
        line_feed(out);
      } else if (b == 0x07) {
        out->push_back('\a');
      } else if (cursor.col > 0) {
        out->push_back('\b');
        --cursor.col;
      }
      continue;
    }
    // Glyphs up to the row end or the next byte that acts, at once. Bytes
    // 20h to 7Eh, the usual run, are their own glyphs in either form.
    const size_t limit = std::min(bytes.size(), i + static_cast<size_t>(columns - cursor.col));
    size_t end = i;
    while (end < limit && static_cast<uint8_t>(bytes[end]) - 0x20u < 0x5Fu) ++end;
    if (end > i) {
      out->append(bytes.data() + i, end - i);
    } else {
      while (end < limit && !acts(static_cast<uint8_t>(bytes[end]))) ++end;
      glyphs(bytes.substr(i, end - i), out);
    }
    std::memcpy(row_cells(cursor.row).data() + cursor.col, bytes.data() + i, end - i);
    cursor.col += static_cast<int>(end - i);
    i = end;
    if (cursor.col < columns) continue;
    cursor.col = 0;
    if (teletype) {
      // The terminal wraps, or not, as it does; the model goes on.
      if (cursor.row < rows - 1) {
        ++cursor.row;
      } else {
        scroll_cells(0, rows - 1);
      }
    } else {
      // Wrap now rather than leave it to the terminal, which would hold
      // the cursor on the last column until the next glyph.
      out->append("\r");
      line_feed(out);
    }
  }
}

// The terminal's cursor from where it stands to `to`.
void ScreenModel::go(Cursor to, std::string* out) {
  Cursor from = owed_ ? term_ : clamp(cursor);
  const bool pending = owed_ && wrap_pending_;
  owed_ = false;
  wrap_pending_ = false;
  if (teletype) return;
  if (to == from) {
    // Past the last column the terminal waits to wrap; a column clears that.
    if (pending) to_column(out, to.col);
    return;
  }
  if (to.row != from.row) {
    if (row_known) {
      csi2(out, to.row + 1, to.col + 1, esc::kCursorTo);
      return;
    }
    if (to.row < from.row) {
      csi(out, from.row - to.row, esc::kCursorUp);
    } else {
      csi(out, to.row - from.row, esc::kCursorDown);
    }
  }
  if (to.col != from.col || pending) to_column(out, to.col);
}

void ScreenModel::settle(std::string* out) {
  if (owed_) go(clamp(cursor), out);
}

void ScreenModel::move(Cursor to, std::string* out) {
  to = clamp(to);
  if (!owed_ && to == clamp(cursor)) {
    cursor = to;
    return;
  }
  go(to, out);
  cursor = to;
}

void ScreenModel::put(Cursor at, std::string_view bytes, std::string* out) {
  at = clamp(at);
  const size_t room = static_cast<size_t>(columns - at.col);
  bytes = bytes.substr(0, std::min(bytes.size(), room));
  if (bytes.empty()) return;
  const Cursor back = clamp(cursor);
  // Glyphs for the start of the row below one that was filled to its end
  // just go on: the terminal wraps to them itself.
  const bool goes_on = owed_ && wrap_pending_ && at.col == 0 && at.row == term_.row + 1;
  if (!goes_on) go(at, out);
  fit();
  row_cells(at.row).replace(static_cast<size_t>(at.col), bytes.size(), bytes);
  if (!teletype) glyphs(bytes, out);
  owed_ = true;
  term_ = {at.row, at.col + static_cast<int>(bytes.size())};
  wrap_pending_ = term_.col == columns;
  if (wrap_pending_) term_.col = columns - 1;
  cursor = back;
}

void ScreenModel::scroll_up(int top, int bottom, std::string* out) {
  settle(out);
  top = std::clamp(top, 0, rows - 1);
  bottom = std::clamp(bottom, 0, rows - 1);
  if (top > bottom) return;
  scroll_cells(top, bottom);
  if (teletype) return;
  // Saved and restored around the scroll: setting a region homes the cursor.
  *out += esc::kSaveCursor;
  if (top == bottom) {
    csi2(out, bottom + 1, 1, esc::kCursorTo);
    *out += esc::kEraseRow;
  } else {
    csi2(out, top + 1, bottom + 1, esc::kScrollRegion);
    csi2(out, bottom + 1, 1, esc::kCursorTo);
    out->push_back('\n');
    *out += esc::kScrollWholeScreen;
  }
  *out += esc::kRestoreCursor;
}

std::string cursor_shape_bytes(uint8_t start_line, uint8_t end_line) {
  if (start_line & 0x20) return std::string(esc::kHideCursor);
  const int start = start_line & 0x1F;
  const int end = end_line & 0x1F;
  // Blinking, as the PC's cursor: 3 underline, 1 block.
  const bool thin = end >= start && end - start < 2;
  std::string bytes(esc::kShowCursor);
  bytes += thin ? esc::kUnderlineCursor : esc::kBlockCursor;
  return bytes;
}

std::string_view cursor_default_bytes() {
  return esc::kCursorAsFound;
}

}  // namespace vt
