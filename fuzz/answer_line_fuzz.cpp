// The typed answer: the first byte sets the screen and the redirections,
// the rest are keys (character byte and scan code) or the bytes of a
// redirected standard input. The line editor keeps its bounds after every
// key, and a whole run through the prompt, drawing on screens of any size,
// ends through the end sequence with the cursor on the screen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "answer/key_table.h"
#include "answer/line_editor.h"
#include "command/interpreter.h"
#include "convert/run_sequence.h"
#include "platform/sim/dos_sim.h"
#include "program/program.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

struct Screen {
  int columns, rows;
};
constexpr Screen kScreens[] = {{80, 25}, {40, 25}, {20, 4}, {132, 50}};

void check_bounds(const vt::LineEditor& ed) {
  check(ed.line.size() <= vt::kAnswerMax, "the line holds at most 255 characters");
  check(ed.cursor <= ed.line.size(), "the cursor stands within the line or after it");
  check(ed.group.size() <= vt::kGroupMax, "a group holds at most 16 characters");
}

// The keys one at a time through the editor, characters gathered in
// groups as the reader gathers them.
void edit_keys(const std::vector<vt::Key>& keys) {
  vt::LineEditor ed;
  auto type_in_group = [&]() {
    if (ed.group.empty()) return;
    const std::string before = ed.line;
    const size_t cursor = ed.cursor;
    const vt::Outcome out = vt::type_group(ed);
    check(ed.group.empty(), "typing a group in empties it");
    if (out == vt::Outcome::kBeep) {
      check(ed.line == before && ed.cursor == cursor, "a refused group leaves the line");
    }
    check_bounds(ed);
  };
  for (const vt::Key& key : keys) {
    const vt::KeyAction a = vt::key_action(key);
    if (a.action == vt::Action::kCharacter) {
      ed.group.push_back(static_cast<char>(a.ch));
      if (ed.group.size() == vt::kGroupMax) type_in_group();
      continue;
    }
    type_in_group();
    const std::string before = ed.line;
    const vt::Outcome out = vt::edit(ed, a.action);
    if (out == vt::Outcome::kBeep) check(ed.line == before, "a beep leaves the line");
    check_bounds(ed);
    if (out == vt::Outcome::kEnter || out == vt::Outcome::kBreak) ed = vt::LineEditor{};
  }
  type_in_group();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const uint8_t setup = bytes[0];
  const Screen screen = kScreens[setup & 3];
  const bool stdin_redirected = (setup & 4) != 0;
  const bool stdout_redirected = (setup & 8) != 0;
  const std::string input(reinterpret_cast<const char*>(bytes + 1), size - 1);

  std::vector<vt::Key> keys;
  if (stdin_redirected) {
    for (char c : input) keys.push_back(vt::key_for_byte(static_cast<uint8_t>(c)));
  } else {
    for (size_t i = 0; i + 1 < input.size(); i += 2) {
      keys.push_back({static_cast<uint8_t>(input[i]), static_cast<uint8_t>(input[i + 1])});
    }
  }
  edit_keys(keys);

  vt::SimDos sim;
  sim.set_program(vt::run_interpreter);
  sim.set_screen(screen.columns, screen.rows, (setup & 16) != 0);
  sim.set_stdin_console(!stdin_redirected);
  sim.set_stdout_console(!stdout_redirected);
  sim.add_file("C:\\DATA.TXT", "1.0 2.0\r\n");
  if (stdin_redirected) {
    sim.set_stdin_bytes(input);
  } else {
    for (const vt::Key& k : keys) sim.type_key(k);
  }
  try {
    vt::run_program(sim, vt::run_sequence);
  } catch (const vt::SimTerminated&) {
  } catch (const vt::SimInputExhausted&) {
    // Waiting for a key that was never typed: a redo, or the key prompt.
  }
  const vt::Cursor at = sim.cursor();
  check(at.row >= 0 && at.row < screen.rows && at.col >= 0 && at.col < screen.columns,
        "the cursor stays on the screen");
  for (int r = 0; r < screen.rows; ++r) {
    check(sim.screen_row(r).size() == static_cast<size_t>(screen.columns),
          "every row is as wide as the screen");
  }
  return 0;
}
