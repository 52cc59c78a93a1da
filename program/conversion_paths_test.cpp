// The conversion loop takes the usual case of each statement in place;
// taken statement by statement it is the reference. Both run the whole
// program on the simulated machine, over inputs that reach every rule of
// the line read and the print, with and without a fault at each call, and
// must make the same calls and leave the same bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "command/interpreter.h"
#include "convert/run_sequence.h"
#include "platform/sim/dos_sim.h"
#include "program/program.h"

namespace vt {
namespace {

using namespace std::string_literals;

struct Input {
  const char* name;
  std::string data;
  int status = 0;           // how the run ends: the exit status
  size_t string_space = 0;  // 0: the usual size
  bool faults = true;       // also run with a fault at each call
};

std::string repeated(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

// Short lines with blanks to trim and blank ones, across many blocks.
std::string coordinates(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) {
    std::string line = std::to_string(i) + ".5 " + std::to_string(i * 7 % 1000) + ".25 -3.0";
    if (i % 5 == 0) line = "  " + line + "   ";
    s += line + "\r\n";
    if (i % 7 == 3) s += i % 2 ? "\r\n" : "    \r\n";
  }
  return s;
}

std::vector<Input> inputs() {
  std::vector<Input> in = {
      {"empty", ""},
      {"blank lines only", "\r\n   \r\n\r\n"},
      {"coordinates", coordinates(150)},
      // Lines about a piece long, and one that ends right at a block's end.
      {"lines near a piece", std::string(254, 'a') + "\r\n" + std::string(255, 'b') + "\r\n" +
                                 std::string(256, 'c') + "\r\n" + std::string(509, 'd') + "\r\n" +
                                 std::string(700, 'e') + "\r\n"},
      {"control bytes", "a\tb\r\n1\0002\r\nCR only\rx\r\n\r\r\nlast\r   "s},
      // A line feed alone past the first block the look before the copy reads.
      {"line feed late", coordinates(2000) + "LF only\nx\r\n", kErrIllegalFunction},
      {"end of data inside",
       "1 2\r\n3 4\r\n5\x1A"
       "6\r\n7 8\r\n"},
      {"no line end at the end", repeated("7 8 9\r\n", 90) + "10 11"},
      {"CR at a block's end",
       std::string(510, 'z') + "\r\nnext\r\n" + std::string(509, 'y') + "\r\r\n"},
      {"longest list line", "first\r\n" + std::string(32763, 'x') + "\r\n"},
      {"list line too long", "first\r\n" + std::string(32764, 'x') + "\r\n", kErrIllegalFunction},
      // The count's digits carry into a longer number.
      {"many lines", repeated("1\r\n", 1005), 0, 0, false},
      {"short string space", coordinates(20) + std::string(300, 'q') + "\r\n", kErrOutOfStringSpace,
       300},
  };
  // String space that runs out at every line in turn, and in every one of
  // its steps.
  for (size_t space = 60; space <= 160; ++space) {
    in.push_back({"string space sweep", coordinates(8), -1, space, false});
  }
  return in;
}

struct Outcome {
  std::vector<Call> calls;
  std::string out;
  std::optional<std::string> input, backup;
  int status = -1;
};

// A run with `fault` at call `at` and, where `close_fault` is given, the
// close of that number failing as well (which the end sequence meets
// after an error in the loop).
Outcome run_with(const Statements& statements, const Input& in, const Fault* fault, size_t at,
                 std::optional<size_t> close_fault = std::nullopt) {
  SimDos sim;
  sim.set_program(run_interpreter);
  sim.set_stdout_console(false);
  sim.set_stdin_console(false);
  sim.set_tail("DATA.TXT");
  sim.add_file("C:\\DATA.TXT", in.data);
  if (in.string_space != 0) sim.set_string_space_available(in.string_space);
  if (fault != nullptr) sim.inject_at(at, *fault);
  if (close_fault) {
    Fault f;
    f.dos_error = kDosInvalidHandle;
    sim.inject_on(Op::kClose, *close_fault, f);
  }
  // As a new process finds it: no run before this one left a place behind.
  set_current_place(Place{kStatementSegment, 0});
  Outcome o;
  try {
    run_program(sim, statements);
  } catch (const SimTerminated& t) {
    o.status = t.code;
  }
  o.calls = sim.calls();
  o.out = sim.stdout_bytes();
  o.input = sim.file("C:\\DATA.TXT");
  o.backup = sim.file("C:\\DATA.BAK");
  return o;
}

// The first difference, or empty.
std::string difference(const Outcome& usual, const Outcome& reference) {
  size_t n = std::min(usual.calls.size(), reference.calls.size());
  for (size_t k = 0; k < n; ++k) {
    const Call& a = usual.calls[k];
    const Call& b = reference.calls[k];
    if (a.op != b.op || a.handle != b.handle || a.count != b.count || a.error != b.error ||
        a.text != b.text) {
      return "call " + std::to_string(k) + ": " + op_name(a.op) + " h" + std::to_string(a.handle) +
             " n" + std::to_string(a.count) + " against " + op_name(b.op) + " h" +
             std::to_string(b.handle) + " n" + std::to_string(b.count);
    }
  }
  if (usual.calls.size() != reference.calls.size()) {
    return std::to_string(usual.calls.size()) + " calls against " +
           std::to_string(reference.calls.size());
  }
  if (usual.out != reference.out) return "standard output";
  if (usual.input != reference.input) return "input file";
  if (usual.backup != reference.backup) return "backup";
  if (usual.status != reference.status) return "exit status";
  return "";
}

std::vector<Fault> faults_at(const Call& call) {
  std::vector<Fault> faults;
  Fault f;
  f.kind = Fault::Kind::kDosError;
  f.dos_error = kDosInvalidHandle;
  faults.push_back(f);
  f.kind = Fault::Kind::kCritical;
  f.critical.code = kCritGeneralFailure;
  faults.push_back(f);
  if (call.op == Op::kWrite && call.count > 1) {
    f.kind = Fault::Kind::kShortWrite;
    f.short_count = static_cast<uint16_t>(call.count / 2);
    faults.push_back(f);
  }
  return faults;
}

size_t sim_closes(const std::vector<Call>& log) {
  size_t n = 0;
  for (const Call& c : log) n += c.op == Op::kClose;
  return n;
}

void by_statements(Runtime& rt) {
  run_sequence_by_statements(rt);
}

TEST(ConversionPaths, UsualCasesInPlaceMatchTheStatements) {
  for (const Input& in : inputs()) {
    Outcome reference = run_with(by_statements, in, nullptr, 0);
    if (in.status >= 0) {
      EXPECT_EQ(reference.status, in.status) << in.name;
    }
    ASSERT_EQ(difference(run_with(run_sequence, in, nullptr, 0), reference), "")
        << in.name << ", string space " << in.string_space;
    if (!in.faults) continue;
    // A fault at every call; with each, the close of the backup (the
    // first file the loop leaves open) failing too.
    const std::vector<Call> log = reference.calls;
    const size_t backup_close = sim_closes(log) - 2;
    for (size_t k = 0; k < log.size(); ++k) {
      for (const Fault& f : faults_at(log[k])) {
        for (std::optional<size_t> close : {std::optional<size_t>(), std::optional(backup_close)}) {
          Outcome want = run_with(by_statements, in, &f, k, close);
          EXPECT_EQ(difference(run_with(run_sequence, in, &f, k, close), want), "")
              << in.name << ", fault at call " << k << " (" << op_name(log[k].op) << ")"
              << (close ? " and at the backup's close" : "");
        }
      }
    }
  }
}

// A line across a block's end, longer than every line before it, meets
// short string space first: its line read in two pieces gives way to the
// statements where the usual case's claims could be refused.
TEST(ConversionPaths, ALineAcrossABlockMeetsShortStringSpaceAsTheStatementsDo) {
  Input in{"line across a block", repeated("1 2\r\n", 100) + "  " + std::string(60, 'x') + " \r\n" +
                                      repeated("3 4\r\n", 100) + std::string(300, 'y')};
  in.status = -1;
  for (size_t space = 40; space <= 400; space += 3) {
    in.string_space = space;
    Outcome reference = run_with(by_statements, in, nullptr, 0);
    ASSERT_EQ(difference(run_with(run_sequence, in, nullptr, 0), reference), "")
        << "string space " << space;
  }
}

}  // namespace
}  // namespace vt
