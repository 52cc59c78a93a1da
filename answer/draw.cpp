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

}  // namespace

void start_answer(Dos& dos, AnswerScreen& screen) {
  screen.start = dos.get_cursor();
  screen.shown = 0;
}

void refresh(Dos& dos, AnswerScreen& screen, const LineEditor& ed) {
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
  const int rows = rows_of(dos);
  const int columns = columns_of(dos);
  if (rows < 2) return;
  // The answer moves up when it stands on the row the labels take.
  if (place_of(screen, std::max(ed.line.size(), screen.shown), columns).row >= rows - 1) {
    dos.scroll_up(0, rows - 1);
    --screen.start.row;
  }
  screen.labels = true;
  dos.screen_put(Cursor{rows - 1, 0}, function_key_line(columns));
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
