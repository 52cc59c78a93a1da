#include "convert/console.h"

#include <algorithm>
#include <cstring>

namespace vt {

namespace {
// A redirected standard output has no screen to ask; it keeps the width of
// the usual text mode.
constexpr int kRedirectedWidth = 80;

int next_column(int column, uint8_t b) {
  return b == 0x0D ? 0 : column + (b >= 0x20);
}

// Whether none of the eight bytes at p is below 20h (each has one of its
// top three bits set).
bool all_printing(const uint8_t* p) {
  constexpr uint64_t kTopBits = 0x8080808080808080ull;
  uint64_t x;
  std::memcpy(&x, p, 8);
  return ((x | (x << 1) | (x << 2)) & kTopBits) == kTopBits;
}

// The column counts from the last CR; bytes below 20h do not move it.
// Eight bytes at a time where none of them is below 20h; the last few are
// looked at as the last eight.
int advance_column(int column, std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    if (all_printing(p + k)) {
      column += 8;
    } else {
      for (size_t j = k; j < k + 8; ++j) column = next_column(column, p[j]);
    }
  }
  if (k < n && n >= 8 && all_printing(p + n - 8)) return column + static_cast<int>(n - k);
  for (; k < n; ++k) column = next_column(column, p[k]);
  return column;
}

}  // namespace

Console::Console(Dos& dos, bool redirected) : dos_(dos), redirected_(redirected) {}

void Console::text(std::string_view bytes) {
  item(bytes);
}

void Console::line(std::string_view bytes) {
  item(bytes);
  line_end();
}

void Console::line_end() {
  emit("\r\n");
}

void Console::integer(int64_t value) {
  // Built from the end: trailing blank, digits, sign position.
  char text[24];
  char* end = text + sizeof text;
  char* p = end;
  *--p = ' ';
  uint64_t magnitude = value < 0 ? -static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--p = value < 0 ? '-' : ' ';
  item(std::string_view(p, static_cast<size_t>(end - p)));
}

int Console::column() {
  return redirected_ ? column_ : dos_.get_cursor().col;
}

void Console::item(std::string_view bytes) {
  // An item that does not fit on the rest of the line starts a new one,
  // unless the line is empty anyway.
  int width = redirected_ ? kRedirectedWidth : dos_.screen_columns();
  int col = column();
  if (col != 0 && static_cast<int>(bytes.size()) > width - col) line_end();
  emit(bytes);
}

void Console::emit(std::string_view bytes) {
  if (!redirected_) {
    dos_.screen_write(bytes);
    return;
  }
  // Writes to a redirected standard output that fail are not the run's
  // concern: the messages are a courtesy, the data file is the result.
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(left, 0xFFF0));
    DosResult r = dos_.write(kStdOut, data, chunk);
    if (r.failed() || r.value == 0) break;
    data += r.value;
    left -= r.value;
  }
  column_ = advance_column(column_, bytes);
}

}  // namespace vt
