#include "answer/answer_line.h"

#include <optional>

#include "answer/key_table.h"
#include "answer/line_editor.h"
#include "base/error.h"

namespace vt {

namespace {

constexpr uint8_t kBell = 0x07;

struct KeySource {
  Dos& dos;
  bool keyboard;  // standard input is the console

  Key next() {
    if (keyboard) return dos.read_key();
    uint8_t byte = 0;
    DosResult r = dos.read(kStdIn, &byte, 1);
    // A handle that cannot be read any further has ended as surely as one
    // at its end.
    if (r.failed() || r.value == 0) raise_error(kErrInputPastEnd);
    return key_for_byte(byte);
  }

  // Whether the group being gathered may take a further key now: the
  // keyboard only while keys wait, redirected input always.
  bool more() { return !keyboard || dos.key_available(); }
};

struct Reading {
  Runtime& rt;
  AnswerScreen& screen;
  KeySource keys;
  bool draw;  // the line is shown on the screen while it is typed
  LineEditor ed;

  void show(Outcome outcome) {
    if (outcome == Outcome::kBeep) {
      rt.dos.direct_console_output(kBell);
    } else if (outcome == Outcome::kFunctionKeys) {
      if (draw) toggle_function_keys(rt.dos, screen, ed);
    } else if (outcome != Outcome::kNone && draw) {
      refresh(rt.dos, screen, ed);
    }
  }

  // The next key. While the keyboard is awaited the screen may change under
  // the program; the line is then drawn again before the wait goes on.
  Key next() {
    if (keys.keyboard) {
      while (!rt.dos.wait_key()) refresh(rt.dos, screen, ed);
    }
    return keys.next();
  }

  // Gathers typed characters after `first`; returns the key that ended the
  // group early, if one did.
  std::optional<Key> gather(uint8_t first) {
    ed.group.push_back(static_cast<char>(first));
    while (ed.group.size() < kGroupMax && keys.more()) {
      Key key = next();
      KeyAction following = key_action(key);
      if (following.action != Action::kCharacter) return key;
      ed.group.push_back(static_cast<char>(following.ch));
    }
    return std::nullopt;
  }

  void write_answer() {
    if (!rt.flags.stdout_redirected) return;
    if (ed.cursor < ed.line.size()) rt.console.text(std::string_view(ed.line).substr(ed.cursor));
    rt.console.text(ed.line);
  }

  TypedLine run() {
    if (draw) {
      start_answer(rt.dos, screen);
      refresh(rt.dos, screen, ed);
    }
    std::optional<Key> waiting;
    for (;;) {
      Key key = waiting ? *waiting : next();
      waiting.reset();
      KeyAction action = key_action(key);
      if (action.action == Action::kCharacter) {
        waiting = gather(action.ch);
        show(type_group(ed));
        continue;
      }
      Outcome outcome = edit(ed, action.action);
      show(outcome);
      if (outcome == Outcome::kBreak) raise_error(kCodeBreak);
      if (outcome == Outcome::kEnter) {
        write_answer();
        return TypedLine{ed.line, ed.cursor};
      }
    }
  }
};

}  // namespace

TypedLine read_answer_line(Runtime& rt, AnswerScreen& screen) {
  const bool keyboard = !rt.flags.stdin_redirected;
  screen.shapes = keyboard;
  Reading reading{rt, screen, KeySource{rt.dos, keyboard}, !rt.flags.stdout_redirected || keyboard,
                  LineEditor{}};
  return reading.run();
}

}  // namespace vt
