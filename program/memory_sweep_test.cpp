// The whole program on the simulated machine, with the host's memory giving
// out at each of the program's allocations in turn: from that allocation
// on, every one the program makes fails (the simulated machine's own
// bookkeeping is not the program's and keeps working). Every run must end
// through the end sequence once, normally or with error 7 reported once at
// a place of its own, given as the exit status, with every file closed,
// the start state back, and the data in the input or the backup.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "command/interpreter.h"
#include "convert/run_sequence.h"
#include "platform/sim/dos_sim.h"
#include "program/program.h"

namespace {

std::atomic<bool> g_armed{false};
std::atomic<long> g_allowed{0};  // allocations that still succeed

bool out_of_memory_now() {
  return g_armed.load() && vt::SimDos::calls_under_way() == 0 && g_allowed.fetch_sub(1) <= 0;
}

}  // namespace

void* operator new(std::size_t n) {
  while (out_of_memory_now()) {
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

// The replaced new takes its memory from malloc, so free is the right
// release; GCC, inlining the pair, sees the library's new meet free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace vt {
namespace {

constexpr const char* kInputPath = "C:\\DATA.TXT";
constexpr const char* kBackupPath = "C:\\DATA.BAK";
constexpr const char* kReport = "\r\nOut of memory in module VORTELAN at address 1A2F:";

struct Outcome {
  int status = -1;
  bool ran_out = false;
};

Outcome run_with_memory_for(SimDos& sim, long allocations) {
  Outcome outcome;
  g_allowed = allocations;
  g_armed = true;
  try {
    run_program(sim, run_sequence);
  } catch (const SimTerminated& t) {
    outcome.status = t.code;
  } catch (...) {
    outcome.status = -2;  // escaped the end sequence
  }
  g_armed = false;
  outcome.ran_out = g_allowed.load() < 0;
  return outcome;
}

TEST(MemorySweep, RunningOutAnywhereIsErrorSevenThroughTheOneEnd) {
  const std::string data = "  1.0 2.0\r\n\r\n3.0 4.0  \r\n" + std::string(700, 'x') + "\r\n5 6\r\n";
  bool met_in_conversion = false;
  for (long allocations = 0;; ++allocations) {
    SCOPED_TRACE("memory for " + std::to_string(allocations) + " allocations");
    SimDos sim;
    sim.set_program(run_interpreter);
    sim.set_stdout_console(false);
    sim.set_stdin_console(false);
    sim.set_tail("DATA.TXT");
    sim.add_file(kInputPath, data);
    Outcome outcome = run_with_memory_for(sim, allocations);
    std::string out = sim.stdout_bytes();
    EXPECT_EQ(sim.calls_of(Op::kTerminate).size(), 1u);
    EXPECT_TRUE(sim.open_handles().empty());
    EXPECT_FALSE(sim.vectors().critical);
    EXPECT_TRUE(sim.break_check());
    EXPECT_TRUE(sim.file(kInputPath) == data || sim.file(kBackupPath) == data);
    if (!outcome.ran_out) {
      EXPECT_EQ(outcome.status, 0) << out;
      break;
    }
    EXPECT_EQ(outcome.status, 7) << out;
    size_t at = out.find(kReport);
    ASSERT_NE(at, std::string::npos) << out;
    std::string rest = out.substr(at + std::string(kReport).size());
    // The offset and its line end; once the input was opened for writing,
    // the line that says where the data is; nothing after.
    constexpr std::string_view kKept = "Input file DATA.TXT unchanged\r\n";
    constexpr std::string_view kInBackup =
        "Input file DATA.TXT not put back: the data is in DATA.BAK\r\n";
    std::string after = rest.size() >= 6 ? rest.substr(6) : "";
    EXPECT_TRUE(after.empty() || after == kKept || after == kInBackup) << out;
    EXPECT_NE(rest.substr(0, 4), "0000") << out;
    if (after == kKept) {
      EXPECT_EQ(sim.file(kInputPath), data);
      met_in_conversion = true;
    }
    if (after == kInBackup) {
      EXPECT_EQ(sim.file(kBackupPath), data);
    }
    if (HasFailure()) break;
  }
  // The sweep went past start-up into the conversion.
  EXPECT_TRUE(met_in_conversion);
}

}  // namespace
}  // namespace vt
