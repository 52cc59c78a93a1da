#include "answer/prompted_answer.h"

#include <optional>
#include <string>

#include "answer/answer_line.h"
#include "answer/draw.h"
#include "answer/field_parser.h"
#include "base/catalogue.h"
#include "base/error.h"

namespace vt {

namespace {

// Step one: read and check the whole line, holding its value in string
// space. An error met while the value is made is shown here instead of
// ending the run. Nothing when the answer is to be asked again.
std::optional<std::string> read_and_check(Runtime& rt, AnswerScreen& screen) {
  TypedLine typed = read_answer_line(rt, screen);
  std::optional<std::string> field = parse_single_field(typed.text);
  if (!field) return std::nullopt;
  try {
    Text held(rt.strings);
    held.assign(*field);
  } catch (const Error& error) {
    rt.console.line_end();
    rt.console.text(message_for(error.code));
    return std::nullopt;
  }
  return field;
}

void redo_from_start(Runtime& rt) {
  rt.console.line_end();
  rt.console.line(catalogue_text(kKeyRedoFromStart));
}

}  // namespace

void prompted_answer(Runtime& rt, Text& var) {
  AnswerScreen screen;
  try {
    // The operation's own prompt is empty, with no question mark, so each
    // answer starts where the cursor stands.
    std::optional<std::string> value;
    while (!(value = read_and_check(rt, screen))) redo_from_start(rt);
    // Step two: the held value goes to the variable. Its room was given
    // back just before, so this assignment finds it again.
    var.assign(*value);
  } catch (...) {
    // The function-key line is this operation's; nothing after it knows
    // to keep the bottom row free.
    remove_function_keys(rt.dos, screen);
    throw;
  }
  // Step three: close, restoring the normal output state.
  remove_function_keys(rt.dos, screen);
}

}  // namespace vt
