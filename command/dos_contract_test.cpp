// The command interpreter keeps the platform contract too: both machines
// run it (the simulated one in process), and it answers alike on each.
#include <string>
#include <vector>

#include "command/interpreter.h"
#include "platform/sim/contract.h"

namespace vt::contract {
namespace {

class InterpreterContract : public ContractTest {
 protected:
  void SetUp() override {
#ifdef _WIN32
    interpreter_host_path = "vtcommand.exe";
#else
    interpreter_host_path = VTCOMMAND_PATH;
#endif
    ContractTest::SetUp();
  }
};

TEST_P(InterpreterContract, InterpreterCopiesUnderTheTargetSpelling) {
  m_->file("Src.Txt", "line\r\n");
  EXPECT_FALSE(dos().exec(m_->interpreter(), "/C copy SRC.TXT Copy.Txt>nul").failed());
  EXPECT_EQ(m_->names(""), (std::vector<std::string>{"Copy.Txt", "Src.Txt"}));
  EXPECT_EQ(m_->bytes("Copy.Txt"), "line\r\n");
}

// The interpreter keeps "/C " and the longest command, 127 characters, and
// not one more: a tail one longer loses the last letter of its ">nul".
TEST_P(InterpreterContract, InterpreterTakesTheWholeLongestCommand) {
  m_->file("A.TXT", "data");
  const std::string command = "copy A.TXT A.BAK>nul";
  for (size_t size : {kInterpreterTailMax, kInterpreterTailMax + 1}) {
    SCOPED_TRACE(size);
    std::string tail = "/C" + std::string(size - 2 - command.size(), ' ') + command;
    ASSERT_EQ(tail.size(), size);
    EXPECT_FALSE(dos().exec(m_->interpreter(), tail).failed());
    EXPECT_EQ(m_->bytes("A.BAK"), "data");
    EXPECT_EQ(m_->bytes("nu").has_value(), size > kInterpreterTailMax);
  }
}

INSTANTIATE_TEST_SUITE_P(BothMachines, InterpreterContract, both_machines(run_interpreter),
                         side_name);

}  // namespace
}  // namespace vt::contract
