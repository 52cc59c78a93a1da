// The answer line being typed and the effect of each key on it. No I/O:
// each step says what the caller has to show (a redraw, a beep).
#ifndef VORTELAN_ANSWER_LINE_EDITOR_H_
#define VORTELAN_ANSWER_LINE_EDITOR_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "answer/key_table.h"

namespace vt {

constexpr size_t kAnswerMax = 255;  // characters an answer line holds
constexpr size_t kGroupMax = 16;    // typed characters typed in and drawn together

struct LineEditor {
  std::string line;
  size_t cursor = 0;    // 0 (before the first character) to line.size()
  bool insert = false;  // every reading starts in overwrite mode
  std::string group;    // typed characters not yet typed in
};

enum class Outcome : uint8_t {
  kNone,          // nothing to show
  kDraw,          // line, cursor or mode may have changed
  kBeep,          // refused or meaningless; the line is unchanged
  kEnter,         // the line is finished
  kBreak,         // the run is to end; the cursor stands at the end
  kFunctionKeys,  // show or remove the function-key line
};

// Types the gathered group in at the cursor, or refuses it whole
// when it would make the line longer than kAnswerMax. Empties the group.
Outcome type_group(LineEditor& ed);

// Applies one key other than a character.
Outcome edit(LineEditor& ed, Action action);

}  // namespace vt

#endif  // VORTELAN_ANSWER_LINE_EDITOR_H_
