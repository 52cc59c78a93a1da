// The line reader and the list output, through a whole run: the fuzz bytes
// are C:\DATA.TXT, converted as the command tail names it. The rewritten
// file must hold one list line for each non-blank line of the data, found
// here by a second, plain account of the reading rules.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command/interpreter.h"
#include "convert/run_sequence.h"
#include "platform/sim/dos_sim.h"
#include "program/program.h"

namespace {

constexpr size_t kMaxLine = 32766;      // bytes a line read keeps
constexpr size_t kMaxListLine = 32767;  // bytes of one string

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// CR or CR LF ends a line, but a CR right after an LF of the same line is
// data; LF stays in the line; 00h is dropped; 1Ah ends the data. (A line
// that holds an LF is refused: see `lone_line_feed`.)
std::vector<std::string> split_lines(std::string_view data) {
  data = data.substr(0, data.find('\x1a'));
  std::vector<std::string> lines;
  std::string line;
  bool begun = false;
  char previous = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '\r' && previous != '\n') {
      lines.push_back(line);
      line.clear();
      begun = false;
      previous = 0;
      if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
      continue;
    }
    begun = true;
    previous = c;
    if (c != '\0') line.push_back(c);
  }
  if (begun) lines.push_back(line);
  return lines;
}

// Where the first LF that no CR comes right before lies in the data (up to
// its 1Ah), or npos: the line that would hold it is refused with 5.
size_t lone_line_feed(std::string_view data) {
  data = data.substr(0, data.find('\x1a'));
  for (size_t at = data.find('\n'); at != std::string_view::npos; at = data.find('\n', at + 1)) {
    if (at == 0 || data[at - 1] != '\r') return at;
  }
  return std::string_view::npos;
}

// UTF-16 text, refused before the copy: a byte-order mark, or a second
// byte 00h after a first that is not.
bool utf16(std::string_view data) {
  data = data.substr(0, data.find('\x1a'));
  if (data.size() < 2) return false;
  std::string_view two = data.substr(0, 2);
  return two == "\xff\xfe" || two == "\xfe\xff" || (data[0] != '\0' && data[1] == '\0');
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

size_t count_of(std::string_view hay, std::string_view needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// Whether the data is a converted file: its first line, ended by CR, LF
// or 1Ah, after a UTF-8 byte-order mark and with NUL bytes dropped,
// trimmed of blanks, begins with '(( or is ")" alone.
bool converted(std::string_view data) {
  // The program looks at the first 32 KiB, where any list line ends.
  data = data.substr(0, 32768);
  if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
  std::string first;
  for (char c : data) {
    if (c == '\r' || c == '\n' || c == '\x1a') break;
    if (c != '\0') first.push_back(c);
  }
  const std::string_view text = trimmed(first);
  return text.substr(0, 3) == "'((" || text == ")";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string data(reinterpret_cast<const char*>(bytes), size);

  // UTF-16, or an LF in the first 32 KiB, is refused before the copy; an
  // LF later stops the run at its line, as a line too long does.
  const size_t lf = lone_line_feed(data);
  const bool before_copy = utf16(data) || lf < 32768;
  // What the run must write: the list lines up to the first line that is
  // too long, or holds an LF, which stops the run with error 5 before it
  // is written.
  std::string want;
  size_t lines = 0;
  bool too_long = lf != std::string_view::npos;
  std::vector<std::string> before_lf = split_lines(std::string_view(data).substr(0, lf));
  // The line that holds the LF has begun: it is none of the list.
  if (lf != std::string_view::npos && lf > 0 && data[lf - 1] != '\n') before_lf.pop_back();
  for (const std::string& line : before_lf) {
    const std::string_view text = trimmed(line);
    if (line.size() > kMaxLine || text.size() + 4 > kMaxListLine) {
      too_long = true;
      break;
    }
    if (text.empty()) continue;
    want += lines == 0 ? "'((" : "  (";
    want += text;
    want += ")\r\n";
    ++lines;
  }
  if (!too_long) want += " )\r\n";

  vt::SimDos sim;
  sim.set_program(vt::run_interpreter);
  sim.set_stdin_console(false);
  sim.set_stdout_console(false);
  sim.set_tail("DATA.TXT");
  sim.add_file("C:\\DATA.TXT", data);
  int status = -1;
  try {
    vt::run_program(sim, vt::run_sequence);
  } catch (const vt::SimTerminated& t) {
    status = t.code;
  }
  // A converted file is not converted again: nothing is touched.
  if (converted(data)) {
    check(status == 58, "exit status 58 for a converted file");
    check(sim.file("C:\\DATA.TXT") == data && !sim.exists("C:\\DATA.BAK"), "nothing touched");
    check(sim.open_handles().empty(), "no handle left open");
    return 0;
  }

  check(status == (too_long || before_copy ? 5 : 0),
        "exit status: 0, or 5 for a line past the limits or one that holds an LF");
  if (before_copy) {
    check(!sim.exists("C:\\DATA.BAK"), "refused before the copy: no backup");
    check(sim.file("C:\\DATA.TXT") == data, "refused before the copy: the data as it was");
    check(count_of(sim.stdout_bytes(), " processed...\r\n") == 0, "nothing converted");
    return 0;
  }
  check(sim.file("C:\\DATA.BAK") == data, "the backup holds the data as it was");
  // A line past the limits ends the run with the input put back.
  check(sim.file("C:\\DATA.TXT") == (too_long ? data : want),
        "the rewritten file holds the list lines, or the data again after error 5");
  check(sim.open_handles().empty(), "no handle left open");
  const std::string out = sim.stdout_bytes();
  check(count_of(out, " processed...\r\n") == lines, "one progress message per list line");
  if (too_long) {
    check(out.find("Illegal function call in module ") != std::string::npos, "error 5 reported");
  } else {
    const std::string summary = "\r\nFINISHED -- " + std::to_string(lines) + " lines processed\r\n";
    check(out.size() >= summary.size() &&
              out.compare(out.size() - summary.size(), summary.size(), summary) == 0,
          "the summary counts the list lines");
  }
  return 0;
}
