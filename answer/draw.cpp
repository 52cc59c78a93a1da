#include "answer/draw.h"

#include <algorithm>

namespace vt {

namespace {

constexpr int kFunctionKeys = 12;
constexpr int kLabelWidth = 8;

int columns_of(Dos& dos) {
  return std::max(1, dos.screen_columns());
}

int rows_of(Dos& dos) {
  return std::max(1, dos.screen_rows());
}

// Screen place of the answer position `pos`.
Cursor place_of(const AnswerScreen& screen, size_t pos, int columns) {
  const size_t offset = static_cast<size_t>(screen.start.col) + pos;
  return Cursor{screen.start.row + static_cast<int>(offset / columns),
                static_cast<int>(offset % columns)};
}

void set_shape(Dos& dos, bool insert) {
  const uint8_t last = dos.monochrome() ? 12 : 7;
  dos.set_cursor_shape(insert ? 4 : last, last);
}

void put_labels(Dos& dos, int rows, int columns) {
  dos.screen_put(Cursor{rows - 1, 0}, function_key_line(columns));
}

// After a resize the terminal has laid out again what it showed. One that
// wraps its lines again at the new width keeps the cursor on its character,
// so the line starts as many rows above as the cursor's place in it says;
// one that keeps its rows (cut or padded) keeps the cursor's row, and the
// rows the line had are blanked before it is drawn again.
void lay_out_again(Dos& dos, AnswerScreen& screen) {
  const int columns = columns_of(dos);
  const int rows = rows_of(dos);
  const int old = std::max(1, screen.columns);
  const Cursor now = dos.get_cursor();
  const size_t offset = static_cast<size_t>(screen.start.col) + screen.at;
  if (now.col == static_cast<int>(offset % columns)) {
    screen.start.row = now.row - static_cast<int>(offset / columns);
  } else {
    screen.start.row = now.row - static_cast<int>(offset / old);
    const int last = static_cast<int>((screen.start.col + screen.shown) / old);
    for (int r = 0; r <= last; ++r) {
      const int col = r == 0 ? std::min(screen.start.col, columns) : 0;
      if (screen.start.row + r >= 0 && col < columns) {
        dos.screen_put(Cursor{screen.start.row + r, col}, std::string(columns - col, ' '));
      }
    }
    screen.shown = 0;
  }
  screen.columns = columns;
  if (!screen.labels || rows < 2) return;
  // Nothing of ours is below the line but the label line, which the resize
  // may have moved anywhere there.
  const int below = place_of(screen, screen.shown, columns).row + 1;
  for (int r = std::max(below, 0); r < rows - 1; ++r) {
    dos.screen_put(Cursor{r, 0}, std::string(columns, ' '));
  }
  put_labels(dos, rows, columns);
}

// What stands before the answer where it starts: the prompt, as the screen
// holds it.
std::string text_before(Dos& dos, const AnswerScreen& screen) {
  const int columns = std::max(1, screen.columns);
  const size_t size = static_cast<size_t>(std::max(screen.start.col, 0));
  std::string text;
  for (size_t offset = 0; offset < size;) {
    const Cursor at{screen.start.row + static_cast<int>(offset / columns),
                    static_cast<int>(offset % columns)};
    const size_t n = std::min(size - offset, static_cast<size_t>(columns - at.col));
    text += at.row >= 0 ? dos.screen_read(at, n) : std::string(n, ' ');
    offset += n;
  }
  return text;
}

// The screen was lent to another program: the text before the answer and
// the line are written again from the start of a new row.
void start_again(Dos& dos, AnswerScreen& screen) {
  const std::string before = text_before(dos, screen);
  if (screen.teletype || dos.get_cursor().col != 0) dos.screen_write("\r\n");
  dos.screen_write(before);
  screen.start = dos.get_cursor();
  screen.shown = 0;
  screen.at = 0;
  screen.echoed.clear();
  screen.columns = columns_of(dos);
  if (!screen.labels || screen.teletype) return;
  const int rows = rows_of(dos);
  if (screen.start.row >= rows - 1) {
    dos.scroll_up(0, rows - 1);
    --screen.start.row;
  }
  put_labels(dos, rows, screen.columns);
}

void take_change(Dos& dos, AnswerScreen& screen) {
  switch (dos.screen_change()) {
    case ScreenChange::kNone:
      return;
    case ScreenChange::kResized:
      if (!screen.teletype) lay_out_again(dos, screen);
      return;
    case ScreenChange::kLost:
      start_again(dos, screen);
      return;
  }
}

// The teletype line: back over what changed with BS, print it again (blanks
// past the new end), and back to the editing place.
void echo(Dos& dos, AnswerScreen& screen, const LineEditor& ed) {
  const std::string& was = screen.echoed;
  const std::string& now = ed.line;
  size_t same = 0;
  while (same < was.size() && same < now.size() && was[same] == now[same]) ++same;
  const bool changed = same < std::max(was.size(), now.size());
  const size_t from = std::min({same, screen.at, ed.cursor});
  const size_t to = changed ? std::max(was.size(), now.size()) : ed.cursor;
  std::string out(screen.at - from, '\b');
  for (size_t pos = from; pos < to; ++pos) out.push_back(pos < now.size() ? now[pos] : ' ');
  if (to > ed.cursor) out.append(to - ed.cursor, '\b');
  if (!out.empty()) dos.screen_write(out);
  screen.echoed = now;
  screen.at = ed.cursor;
}

}  // namespace

void start_answer(Dos& dos, AnswerScreen& screen) {
  // A change before the answer began is already in what the screen answers.
  dos.screen_change();
  screen.start = dos.get_cursor();
  screen.shown = 0;
  screen.at = 0;
  screen.teletype = dos.screen_teletype();
  screen.echoed.clear();
  screen.columns = columns_of(dos);
}

void refresh(Dos& dos, AnswerScreen& screen, const LineEditor& ed) {
  take_change(dos, screen);
  if (screen.teletype) {
    echo(dos, screen, ed);
    return;
  }
  const int columns = columns_of(dos);
  const int rows = rows_of(dos);
  const int bottom = screen.labels ? rows - 2 : rows - 1;
  // The place after the last character must be on the screen, since the
  // cursor may stand there.
  while (place_of(screen, ed.line.size(), columns).row > bottom) {
    dos.scroll_up(0, bottom);
    --screen.start.row;
  }
  std::string text = ed.line;
  if (screen.shown > text.size()) text.append(screen.shown - text.size(), ' ');
  for (size_t pos = 0; pos < text.size();) {
    const Cursor at = place_of(screen, pos, columns);
    const size_t n = std::min(text.size() - pos, static_cast<size_t>(columns - at.col));
    // A line longer than the screen loses its start above the top row.
    if (at.row >= 0) dos.screen_put(at, std::string_view(text).substr(pos, n));
    pos += n;
  }
  screen.shown = ed.line.size();
  screen.columns = columns;
  screen.at = ed.cursor;
  Cursor cursor = place_of(screen, ed.cursor, columns);
  cursor.row = std::max(cursor.row, 0);
  dos.set_cursor(cursor);
  if (screen.shapes) set_shape(dos, ed.insert);
}

void toggle_function_keys(Dos& dos, AnswerScreen& screen, const LineEditor& ed) {
  if (screen.labels) {
    remove_function_keys(dos, screen);
    return;
  }
  // A teletype has no bottom row to show them on.
  if (screen.teletype) return;
  const int rows = rows_of(dos);
  const int columns = columns_of(dos);
  if (rows < 2) return;
  // The answer moves up when it stands on the row the labels take.
  if (place_of(screen, std::max(ed.line.size(), screen.shown), columns).row >= rows - 1) {
    dos.scroll_up(0, rows - 1);
    --screen.start.row;
  }
  screen.labels = true;
  put_labels(dos, rows, columns);
  refresh(dos, screen, ed);
}

void remove_function_keys(Dos& dos, AnswerScreen& screen) {
  if (!screen.labels) return;
  screen.labels = false;
  const int columns = columns_of(dos);
  dos.screen_put(Cursor{rows_of(dos) - 1, 0}, std::string(columns, ' '));
}

std::string function_key_line(int columns) {
  const int count = std::min(kFunctionKeys, columns / kLabelWidth);
  std::string line;
  for (int key = 1; key <= count; ++key) {
    std::string label = std::to_string(key);
    label.resize(kLabelWidth, ' ');
    line += label;
  }
  line.resize(static_cast<size_t>(std::max(columns, 0)), ' ');
  return line;
}

}  // namespace vt
