#include "runtime/console.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "textfile/output_column.h"

namespace vt {

namespace {
// A redirected standard output has no screen to ask; it keeps the width of
// the usual text mode.
constexpr int kRedirectedWidth = 80;

int advance_column(int column, std::string_view bytes) {
  return advance_output_column(column, reinterpret_cast<const uint8_t*>(bytes.data()),
                               bytes.size());
}

// Room for a text of an integer item: sign position, 19 digits, blank.
constexpr size_t kIntegerRoom = 24;

// The text of an integer item, built in `room`.
std::string_view integer_text(int64_t value, char (&room)[kIntegerRoom]) {
  uint64_t magnitude = value < 0 ? -static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  room[0] = value < 0 ? '-' : ' ';
  char* end = std::to_chars(room + 1, room + kIntegerRoom - 1, magnitude).ptr;
  *end++ = ' ';
  return std::string_view(room, static_cast<size_t>(end - room));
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

void Console::counted_line(std::string_view before, int64_t value, std::string_view after) {
  if (!redirected_ && screen_line(before, value, after)) return;
  if (!redirected_ || before.size() + after.size() > kCountedTexts) {
    char room[kIntegerRoom];
    item(before);
    item(integer_text(value, room));
    item(after);
    line_end();
    return;
  }
  CountedLine& c = counted_;
  if (!kept_is(before, value, after)) {
    // The items' rule applied on the tracked column, as item by item.
    c.size = 0;
    c.column = column_;
    int col = column_;
    auto put = [&](std::string_view bytes) -> size_t {
      if (col != 0 && static_cast<int>(bytes.size()) > kRedirectedWidth - col) {
        c.bytes[c.size++] = '\r';
        c.bytes[c.size++] = '\n';
        col = 0;
      }
      size_t at = c.size;
      if (!bytes.empty()) std::memcpy(c.bytes + at, bytes.data(), bytes.size());
      c.size += bytes.size();
      col = advance_column(col, bytes);
      return at;
    };
    char room[kIntegerRoom];
    std::string_view number = integer_text(value, room);
    c.before_at = put(before);
    c.digits_at = put(number) + 1;  // after the sign position
    c.digits_end = c.size - 1;      // before the blank
    c.after_at = put(after);
    c.bytes[c.size++] = '\r';
    c.bytes[c.size++] = '\n';
    c.before = before.data();
    c.after = after.data();
    c.before_size = before.size();
    c.after_size = after.size();
    c.value = value;
  }
  send_kept();
}

bool Console::screen_line(std::string_view before, int64_t value, std::string_view after) {
  if (before.size() + after.size() > kCountedTexts) return false;
  char room[kIntegerRoom];
  std::string_view number = integer_text(value, room);
  const size_t size = before.size() + number.size() + after.size();
  const auto glyphs = [](std::string_view b) {
    return first_control(reinterpret_cast<const uint8_t*>(b.data()), b.size()) == b.size();
  };
  if (!glyphs(before) || !glyphs(after)) return false;
  // Where all of it fits on the rest of the row, no item starts a new one:
  // the bytes are those of the items, sent as one write.
  if (static_cast<int>(size) >= dos_.screen_columns() - column()) return false;
  char bytes[kCountedTexts + kIntegerRoom + 2];
  char* at = bytes;
  for (std::string_view b : {before, number, after, std::string_view("\r\n")}) {
    std::memcpy(at, b.data(), b.size());
    at += b.size();
  }
  dos_.screen_write(std::string_view(bytes, static_cast<size_t>(at - bytes)));
  return true;
}

bool Console::kept_is(std::string_view before, int64_t value, std::string_view after) const {
  const CountedLine& c = counted_;
  return c.size != 0 && value == c.value && column_ == c.column && before.size() == c.before_size &&
         after.size() == c.after_size &&
         std::equal(before.begin(), before.end(), c.bytes + c.before_at) &&
         std::equal(after.begin(), after.end(), c.bytes + c.after_at);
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
  send(bytes);
  column_ = advance_column(column_, bytes);
}

void Console::send(std::string_view bytes) {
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
}

}  // namespace vt
