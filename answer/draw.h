// The answer line on the text screen, and the function-key line below it.
#ifndef VORTELAN_ANSWER_DRAW_H_
#define VORTELAN_ANSWER_DRAW_H_

#include <cstddef>
#include <string>

#include "answer/line_editor.h"
#include "platform/dos.h"

namespace vt {

struct AnswerScreen {
  // Where the first character of the answer stands; the column may pass the
  // row end after the screen got narrower, the answer then starting below.
  Cursor start;
  size_t shown = 0;     // characters drawn, blanked when the line gets shorter
  bool labels = false;  // the function-key line holds the bottom row
  bool shapes = false;  // the cursor shape follows the mode (keyboard input)
  int columns = 0;      // the width the line was last laid out for
  size_t at = 0;        // the answer position where the cursor was last put
  // The screen cannot place the cursor: edits are echoed, deletions are
  // BS, blank, BS, and a redraw prints the line again.
  bool teletype = false;
  std::string echoed;  // what the teletype line shows
};

// A new, empty answer at the cursor.
void start_answer(Dos& dos, AnswerScreen& screen);

// Draws the whole line at its start, wrapping at the row end and scrolling
// when it passes the last free row; puts the cursor at the editing place.
// A screen that changed under the program is met first: after a resize the
// line is placed again where the terminal now shows it, and after the screen
// was lent to another program it is drawn again on a new row.
void refresh(Dos& dos, AnswerScreen& screen, const LineEditor& ed);

// Ctrl+T: shows the function-key line on the bottom row, or removes it.
void toggle_function_keys(Dos& dos, AnswerScreen& screen, const LineEditor& ed);
void remove_function_keys(Dos& dos, AnswerScreen& screen);

// One eight-column label for each function key that fits: its number and
// an empty field, since no key has a text in this program.
std::string function_key_line(int columns);

}  // namespace vt

#endif  // VORTELAN_ANSWER_DRAW_H_
