#include "failure/statements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "command/interpreter.h"
#include "convert/runtime.h"
#include "convert/title.h"
#include "failure/program.h"
#include "platform/sim/dos_sim.h"

namespace vt {
namespace {

// A run locks its input before the copy and lets go only after the
// rewrite is closed, at the end of the run as a whole. The run sequence's
// own cases are beside it (convert/run_sequence_test.cpp).
TEST(RunSequenceLock, HeldFromBeforeTheCopyToTheEnd) {
  SimDos sim;
  sim.set_program(run_interpreter);
  sim.set_stdin_console(false);
  sim.set_stdout_console(false);
  sim.set_tail("DATA.TXT");
  sim.add_file("C:\\DATA.TXT", "1 2\r\n");
  std::optional<uint16_t> second_lock;
  sim.set_exec([&](SimDos& s, std::string_view, std::string_view tail) {
    // Another run, while this one copies, by another name for the file.
    DosResult h = s.open("C:\\data.txt", kAccessRead);
    second_lock = s.lock(h.value, 0x7FFFFFFF, 1).error;
    s.close(h.value);
    run_interpreter(s, tail);
    return DosResult{};
  });
  try {
    run_program(sim, program_statements);
  } catch (const SimTerminated& t) {
    EXPECT_EQ(t.code, 0);
  }
  EXPECT_EQ(second_lock, kDosLockViolation);
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), "'((1 2)\r\n )\r\n");
  EXPECT_TRUE(sim.open_handles().empty());

  // The lock's handle is the first one the run opens, and the last it closes.
  const std::vector<Call>& log = sim.calls();
  auto first = [&](Op op) {
    return std::find_if(log.begin(), log.end(), [op](const Call& c) { return c.op == op; });
  };
  auto lock = first(Op::kLock);
  ASSERT_NE(lock, log.end());
  EXPECT_LT(lock, first(Op::kExec));
  // The backup's lock, taken once the copy made it, is closed with it.
  std::vector<Call> locks = sim.calls_of(Op::kLock);
  ASSERT_EQ(locks.size(), 4u);  // the input's, the journal's, the other run's, the backup's
  std::vector<Call> closes = sim.calls_of(Op::kClose);
  ASSERT_GE(closes.size(), 2u);
  EXPECT_EQ(closes[closes.size() - 2].handle, lock->handle);
  EXPECT_EQ(closes.back().handle, locks.back().handle);
  EXPECT_EQ(first(Op::kOpen)->handle, lock->handle);
}

}  // namespace
}  // namespace vt
