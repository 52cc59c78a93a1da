#include "convert/console.h"

#include <algorithm>
#include <string>

namespace vt {

namespace {
// A redirected standard output has no screen to ask; it keeps the width of
// the usual text mode.
constexpr int kRedirectedWidth = 80;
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
  std::string digits =
      std::to_string(value < 0 ? -static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
  std::string item_text;
  item_text.reserve(digits.size() + 2);
  item_text += value < 0 ? '-' : ' ';
  item_text += digits;
  item_text += ' ';
  item(item_text);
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
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    if (b == 0x0D) {
      column_ = 0;
    } else if (b >= 0x20) {
      ++column_;
    }
  }
}

}  // namespace vt
