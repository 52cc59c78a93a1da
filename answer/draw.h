// The answer line on the text screen, and the function-key line below it.
#ifndef VORTELAN_ANSWER_DRAW_H_
#define VORTELAN_ANSWER_DRAW_H_

#include <cstddef>
#include <string>

#include "answer/line_editor.h"
#include "platform/dos.h"

namespace vt {

struct AnswerScreen {
  Cursor start;         // where the first character of the answer stands
  size_t shown = 0;     // characters drawn, blanked when the line gets shorter
  bool labels = false;  // the function-key line holds the bottom row
  bool shapes = false;  // the cursor shape follows the mode (keyboard input)
};

// A new, empty answer at the cursor.
void start_answer(Dos& dos, AnswerScreen& screen);

// Draws the whole line at its start, wrapping at the row end and scrolling
// when it passes the last free row; puts the cursor at the editing place.
void refresh(Dos& dos, AnswerScreen& screen, const LineEditor& ed);

// Ctrl+T: shows the function-key line on the bottom row, or removes it.
void toggle_function_keys(Dos& dos, AnswerScreen& screen, const LineEditor& ed);
void remove_function_keys(Dos& dos, AnswerScreen& screen);

// One eight-column label for each function key that fits: its number and
// an empty field, since no key has a text in this program.
std::string function_key_line(int columns);

}  // namespace vt

#endif  // VORTELAN_ANSWER_DRAW_H_
