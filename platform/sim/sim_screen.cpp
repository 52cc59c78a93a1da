// The simulated machine's keyboard and screen calls.
#include <algorithm>

#include "platform/sim/sim_state.h"

namespace vt {

using namespace sim;

namespace sim {

// Sets up what the other methods index without checking: `rows` strings of exactly `cols`
// characters, with the cursor inside them. Call it after changing the size.
void Screen::blank_screen() {
  grid.assign(static_cast<size_t>(rows), std::string(static_cast<size_t>(cols), ' '));
  cur = {};
}

// Moves the rows from top to bottom up by one and blanks the last; with top equal to bottom that
// row is just blanked. Out-of-range bounds are clipped to the screen. The cursor stays.
void Screen::scroll(int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, rows - 1);
  if (top > bottom) return;
  for (int r = top; r < bottom; ++r) grid[r] = grid[r + 1];
  grid[bottom] = std::string(static_cast<size_t>(cols), ' ');
}

void Screen::line_feed() {
  if (++cur.row >= rows) {
    scroll(0, rows - 1);
    cur.row = rows - 1;
  }
}

void Screen::teletype(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\r') {
      cur.col = 0;
    } else if (c == '\n') {
      line_feed();
    } else if (c == '\a') {
      ++bell_count;
    } else {
      grid[cur.row][cur.col] = c;
      // The wrap comes at once, not with the next character: writing the 80th column of the bottom
      // row already scrolls the screen.
      if (++cur.col >= cols) {
        cur.col = 0;
        line_feed();
      }
    }
  }
}

// A resize keeps the top left part of the text. From 80x25 to 40x30, the 25 rows keep their first
// 40 characters and five blank rows follow.
void Screen::happen(const QueuedKey& e) {
  if (e.change == ScreenChange::kResized) {
    std::vector<std::string> old = std::move(grid);
    grid.assign(static_cast<size_t>(e.rows), std::string(static_cast<size_t>(e.columns), ' '));
    for (size_t r = 0; r < grid.size() && r < old.size(); ++r) {
      grid[r] = old[r].substr(0, static_cast<size_t>(e.columns));
      grid[r].resize(static_cast<size_t>(e.columns), ' ');
    }
    cols = e.columns;
    rows = e.rows;
  }
  // Clamped after cols and rows are updated, so that the cursor fits the new size.
  cur = {std::clamp(e.cursor.row, 0, rows - 1), std::clamp(e.cursor.col, 0, cols - 1)};
  // A lost screen outranks a later resize: it stays reported until screen_change takes it, though
  // the new size has already been applied.
  if (change != ScreenChange::kLost) change = e.change;
}

void Screen::events() {
  while (!keys.empty() && keys.front().change != ScreenChange::kNone) {
    happen(keys.front());
    keys.pop_front();
  }
}

Key Screen::pop_key() {
  // Loops because events and pauses can follow one another in front of the next key. The events
  // passed on the way take effect and stay noted in `change`.
  for (;;) {
    events();
    if (keys.empty() || !keys.front().pause) break;
    keys.pop_front();
  }
  // Nothing more can be typed while the program waits, so an empty script ends the run here
  // instead of hanging it.
  if (keys.empty()) throw SimInputExhausted{};
  Key k = keys.front().key;
  keys.pop_front();
  return k;
}

// Drops keys up to and including the first pause; those after it count as typed later and survive.
// Host events on the way are not lost with the keys: they still happen.
void Screen::flush_keys() {
  while (!keys.empty()) {
    bool pause = keys.front().pause;
    if (keys.front().change != ScreenChange::kNone) happen(keys.front());
    keys.pop_front();
    if (pause) break;
  }
}

uint16_t Screen::console_read(uint8_t* buf, uint16_t count) {
  uint16_t n = 0;
  while (n < count) {
    // The first key is waited for, the rest are taken only while some are queued. Looking past
    // pauses and events for a real key means pop_key cannot run dry halfway through. Typed "ab"
    // with a count of 10 gives 2; a CR is stored and counted.
    if (n > 0 &&
        std::none_of(keys.begin(), keys.end(), [](const QueuedKey& k) { return k.is_key(); })) {
      break;
    }
    uint8_t ch = pop_key().ch;
    buf[n++] = ch;
    if (ch == '\r') break;
  }
  return n;
}

}  // namespace sim

// A size of at least 1 by 1 keeps the cursor clamps valid. The text and cursor of the old screen
// are cleared.
void SimDos::set_screen(int columns, int rows, bool monochrome) {
  pc_->screen.cols = std::max(columns, 1);
  pc_->screen.rows = std::max(rows, 1);
  pc_->screen.mono = monochrome;
  pc_->screen.blank_screen();
}

void SimDos::type_key(Key key) {
  pc_->screen.keys.push_back({false, key});
}

void SimDos::type_text(std::string_view chars) {
  for (char c : chars) type_key(Key{static_cast<uint8_t>(c), 0});
}

void SimDos::type_pause() {
  pc_->screen.keys.push_back({true, {}});
}

// The size changes when the program's reading reaches this entry, not now.
void SimDos::type_resize(int columns, int rows, Cursor cursor) {
  QueuedKey e;
  e.change = ScreenChange::kResized;
  e.columns = std::max(columns, 1);
  e.rows = std::max(rows, 1);
  e.cursor = cursor;
  pc_->screen.keys.push_back(e);
}

void SimDos::type_screen_lost(Cursor cursor) {
  QueuedKey e;
  e.change = ScreenChange::kLost;
  e.cursor = cursor;
  pc_->screen.keys.push_back(e);
}

void SimDos::set_screen_teletype(bool teletype) {
  pc_->screen.teletype_screen = teletype;
}

// Pauses and host events still in the queue are not counted.
size_t SimDos::keys_left() const {
  return static_cast<size_t>(std::count_if(pc_->screen.keys.begin(), pc_->screen.keys.end(),
                                           [](const QueuedKey& k) { return k.is_key(); }));
}

// Trailing blanks and the empty rows at the bottom are cut; empty rows between text stay, so
// indexes still match screen rows.
std::vector<std::string> SimDos::screen_lines() const {
  std::vector<std::string> lines;
  for (const auto& row : pc_->screen.grid) {
    size_t end = row.find_last_not_of(' ');
    lines.push_back(end == std::string::npos ? std::string() : row.substr(0, end + 1));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string SimDos::screen_row(int row) const {
  if (row < 0 || row >= pc_->screen.rows) return std::string();
  return pc_->screen.grid[row];
}

Cursor SimDos::cursor() const {
  return pc_->screen.cur;
}

std::pair<uint8_t, uint8_t> SimDos::cursor_shape() const {
  return pc_->screen.shape;
}

int SimDos::bells() const {
  return pc_->screen.bell_count;
}

void SimDos::flush_typeahead() {
  Scope c(*pc_, Op::kFlushTypeahead, 0, 0, "");
  pc_->screen.flush_keys();
}

// What it answers must be typed after a pause: without one the flush empties the queue and the
// wait throws SimInputExhausted.
uint8_t SimDos::flush_and_wait_key() {
  Scope c(*pc_, Op::kFlushAndWaitKey, 0, 0, "");
  pc_->screen.flush_keys();
  uint8_t ch = pc_->screen.pop_key().ch;
  c.call().text = std::string(1, static_cast<char>(ch));
  return ch;
}

bool SimDos::key_available() {
  Scope c(*pc_, Op::kKeyAvailable, 0, 0, "");
  // Looks at the front entry alone, so keys behind a pause or an event have not arrived yet.
  return !pc_->screen.keys.empty() && pc_->screen.keys.front().is_key();
}

bool SimDos::wait_key() {
  Scope c(*pc_, Op::kWaitKey, 0, 0, "");
  // True means a key is waiting, and it is left in the queue for read_key. False means a screen
  // change, and it stays false until screen_change has taken the change.
  if (pc_->screen.change != ScreenChange::kNone) return false;
  // A pause is only time passing: the keys after it come.
  while (!pc_->screen.keys.empty() && pc_->screen.keys.front().pause) pc_->screen.keys.pop_front();
  if (pc_->screen.keys.empty()) throw SimInputExhausted{};
  pc_->screen.events();
  return pc_->screen.change == ScreenChange::kNone;
}

// Answering clears the change, so each is reported once; changes that came in between are merged
// into one.
ScreenChange SimDos::screen_change() {
  Scope c(*pc_, Op::kScreenChange, 0, 0, "");
  ScreenChange change = pc_->screen.change;
  pc_->screen.change = ScreenChange::kNone;
  return change;
}

std::string SimDos::screen_read(Cursor at, size_t count) {
  Scope c(*pc_, Op::kScreenRead, 0, count, "");
  if (at.row < 0 || at.row >= pc_->screen.rows || at.col < 0 || at.col >= pc_->screen.cols)
    return {};
  // Stops at the end of the row: from column 78 of 80, a count of 10 gives two characters.
  return pc_->screen.grid[at.row].substr(static_cast<size_t>(at.col), count);
}

bool SimDos::screen_teletype() {
  Scope c(*pc_, Op::kScreenTeletype, 0, 0, "");
  return pc_->screen.teletype_screen;
}

// Time passes only for the program: the log shows the wait.
void SimDos::delay(unsigned milliseconds) {
  Scope c(*pc_, Op::kDelay, 0, milliseconds, "");
}

Key SimDos::read_key() {
  Scope c(*pc_, Op::kReadKey, 0, 0, "");
  Key k = pc_->screen.pop_key();
  c.call().text = std::string(1, static_cast<char>(k.ch));
  return k;
}

int SimDos::screen_columns() {
  Scope c(*pc_, Op::kScreenColumns, 0, 0, "");
  return pc_->screen.cols;
}

int SimDos::screen_rows() {
  Scope c(*pc_, Op::kScreenRows, 0, 0, "");
  return pc_->screen.rows;
}

bool SimDos::monochrome() {
  Scope c(*pc_, Op::kMonochrome, 0, 0, "");
  return pc_->screen.mono;
}

Cursor SimDos::get_cursor() {
  Scope c(*pc_, Op::kGetCursor, 0, 0, "");
  return pc_->screen.cur;
}

void SimDos::set_cursor(Cursor at) {
  Scope c(*pc_, Op::kSetCursor, 0, 0, "");
  pc_->screen.cur.row = std::clamp(at.row, 0, pc_->screen.rows - 1);
  pc_->screen.cur.col = std::clamp(at.col, 0, pc_->screen.cols - 1);
}

void SimDos::set_cursor_shape(uint8_t start_line, uint8_t end_line) {
  Scope c(*pc_, Op::kSetCursorShape, 0, 0, "");
  pc_->screen.shape = {start_line, end_line};
}

void SimDos::screen_write(std::string_view bytes) {
  Scope c(*pc_, Op::kScreenWrite, 0, bytes.size(), bytes);
  pc_->screen.teletype(bytes);
}

// Bytes go into the grid as they are, with no control characters obeyed and the cursor unmoved.
// Text is clipped on both sides: "hello" at column -2 shows "llo" from column 0.
void SimDos::screen_put(Cursor at, std::string_view bytes) {
  Scope c(*pc_, Op::kScreenPut, 0, bytes.size(), bytes);
  if (at.row < 0 || at.row >= pc_->screen.rows) return;
  for (size_t i = 0; i < bytes.size(); ++i) {
    int col = at.col + static_cast<int>(i);
    if (col >= pc_->screen.cols) break;
    if (col >= 0) pc_->screen.grid[at.row][col] = bytes[i];
  }
}

void SimDos::scroll_up(int top, int bottom) {
  Scope c(*pc_, Op::kScrollUp, 0, 0, "");
  pc_->screen.scroll(top, bottom);
}

// There is nothing to set up here; the call exists in the log and can be made to fail by an
// injected fault.
DosResult SimDos::set_up_console() {
  Scope c(*pc_, Op::kSetUpConsole, 0, 0, "");
  if (c.failed()) return c.fault_answer();
  return c.answer(DosResult{});
}

}  // namespace vt
