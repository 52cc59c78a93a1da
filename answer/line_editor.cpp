/*
 * Changes a line of text, its cursor and its insert mode in memory, and returns an outcome that
 * tells the caller what to show. Characters arrive through type_group as a gathered group, while
 * other keys arrive through edit, which first settles the mode and then picks the operation. Both
 * ways of adding text end in type_in, the one place that checks the length limit, so Tab and Right
 * at the end of the line obey it as well. Every operation keeps the cursor between 0 and the
 * line's length.
 */
#include "answer/line_editor.h"

#include <string_view>

namespace vt {

namespace {

bool word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Characters go in at the cursor as if typed. In overwrite mode only those
// that extend the line count against the limit.
Outcome type_in(LineEditor& ed, std::string_view chars) {
  const size_t length = ed.line.size();
  size_t grows = chars.size();
  // With 255 characters and the cursor at 254, two typed characters grow the line by 254 + 2 - 255
  // = 1 and are refused. The comparison comes first because the unsigned subtraction would wrap
  // when the text ends inside the line.
  if (!ed.insert) grows = ed.cursor + chars.size() > length ? ed.cursor + chars.size() - length : 0;
  if (length + grows > kAnswerMax) return Outcome::kBeep;
  if (ed.insert) {
    ed.line.insert(ed.cursor, chars);
  } else {
    // Near the end fewer characters remain than are typed; replace then takes what is left and the
    // line grows by the rest.
    ed.line.replace(ed.cursor, chars.size(), chars);
  }
  ed.cursor += chars.size();
  return Outcome::kDraw;
}

Outcome left(LineEditor& ed) {
  if (ed.cursor > 0) --ed.cursor;
  return Outcome::kDraw;
}

Outcome right(LineEditor& ed) {
  // At the end there is nothing to step over, so a space is typed, and a full line answers with a
  // beep.
  if (ed.cursor == ed.line.size()) return type_in(ed, " ");
  ++ed.cursor;
  return Outcome::kDraw;
}

Outcome home(LineEditor& ed) {
  ed.cursor = 0;
  return Outcome::kDraw;
}

Outcome end(LineEditor& ed) {
  ed.cursor = ed.line.size();
  return Outcome::kDraw;
}

Outcome word_left(LineEditor& ed) {
  // Skips back over separators, then over the word before them: in "foo bar  " the cursor goes
  // from 9 to 7 and then to 4.
  size_t p = ed.cursor;
  while (p > 0 && !word_char(ed.line[p - 1])) --p;
  while (p > 0 && word_char(ed.line[p - 1])) --p;
  ed.cursor = p;
  return Outcome::kDraw;
}

Outcome word_right(LineEditor& ed) {
  // Leaves the current word first, then the separators, so it stops at the next word's start or at
  // the end of the line.
  size_t p = ed.cursor;
  while (p < ed.line.size() && word_char(ed.line[p])) ++p;
  while (p < ed.line.size() && !word_char(ed.line[p])) ++p;
  ed.cursor = p;
  return Outcome::kDraw;
}

Outcome delete_to_end(LineEditor& ed) {
  ed.line.erase(ed.cursor);
  return Outcome::kDraw;
}

Outcome delete_line(LineEditor& ed) {
  ed.line.clear();
  ed.cursor = 0;
  return Outcome::kDraw;
}

Outcome backspace(LineEditor& ed) {
  if (ed.cursor > 0) {
    --ed.cursor;
    ed.line.erase(ed.cursor, 1);
  } else if (!ed.line.empty()) {
    // At position 0 there is nothing before the cursor, so the first character goes instead.
    ed.line.erase(0, 1);
  }
  return Outcome::kDraw;
}

Outcome delete_under(LineEditor& ed) {
  if (ed.cursor < ed.line.size()) ed.line.erase(ed.cursor, 1);
  return Outcome::kDraw;
}

// Tab stops count from the start of the answer, not from the screen column.
Outcome tab(LineEditor& ed) {
  // Cursor 5 gives 3 blanks and cursor 8 gives a full 8. In overwrite mode they replace the
  // characters they cover.
  return type_in(ed, std::string(8 - ed.cursor % 8, ' '));
}

Outcome toggle_insert(LineEditor& ed) {
  ed.insert = !ed.insert;
  return Outcome::kDraw;
}

// The keys from Enter to Ctrl+J leave insert mode before they act.
bool leaves_insert_mode(Action action) {
  switch (action) {
    case Action::kEnter:
    case Action::kBreak:
    case Action::kLeft:
    case Action::kRight:
    case Action::kHome:
    case Action::kEnd:
    case Action::kWordLeft:
    case Action::kWordRight:
    case Action::kDeleteToEnd:
    case Action::kDeleteLine:
    case Action::kLineFeed:
      return true;
    default:
      return false;
  }
}

}  // namespace

Outcome type_group(LineEditor& ed) {
  if (ed.group.empty()) return Outcome::kNone;
  Outcome outcome = type_in(ed, ed.group);
  // Emptied after a refusal too, or the refused characters would be typed again with the next
  // group.
  ed.group.clear();
  return outcome;
}

Outcome edit(LineEditor& ed, Action action) {
  // This has to come before the switch: Right at the end of the line types its space in the mode
  // set here.
  if (leaves_insert_mode(action)) ed.insert = false;
  switch (action) {
    case Action::kEnter:
      return Outcome::kEnter;
    case Action::kBreak:
      ed.cursor = ed.line.size();
      return Outcome::kBreak;
    case Action::kLeft:
      return left(ed);
    case Action::kRight:
      return right(ed);
    case Action::kHome:
      return home(ed);
    case Action::kEnd:
      return end(ed);
    case Action::kWordLeft:
      return word_left(ed);
    case Action::kWordRight:
      return word_right(ed);
    case Action::kDeleteToEnd:
      return delete_to_end(ed);
    case Action::kDeleteLine:
      return delete_line(ed);
    case Action::kLineFeed:
      return Outcome::kDraw;  // the mode may have changed
    case Action::kBackspace:
      return backspace(ed);
    case Action::kDelete:
      return delete_under(ed);
    case Action::kTab:
      return tab(ed);
    case Action::kToggleInsert:
      return toggle_insert(ed);
    case Action::kFunctionKeys:
      return Outcome::kFunctionKeys;
    case Action::kBeep:
      return Outcome::kBeep;
    case Action::kCharacter:
    case Action::kNone:
      break;
  }
  return Outcome::kNone;
}

}  // namespace vt
