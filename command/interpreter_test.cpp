#include "command/interpreter.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/sim/dos_sim.h"

namespace vt {
namespace {

const char kCopied[] = "        1 file(s) copied\r\n";
const char kNoneCopied[] = "        0 file(s) copied\r\n";

class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dos_.set_stdout_console(false);
    dos_.set_cwd("WORK");
    dos_.add_file("C:\\WORK\\DATA.TXT", "line 1\r\nline 2\r\n");
  }
  SimDos dos_;
};

TEST_F(InterpreterTest, CopyCommitsTheTargetBeforeClosingIt) {
  EXPECT_EQ(run_interpreter(dos_, "/C copy DATA.TXT DATA.BAK\r"), 0);
  EXPECT_EQ(dos_.file("C:\\WORK\\DATA.BAK"), "line 1\r\nline 2\r\n");
  EXPECT_EQ(dos_.stdout_bytes(), kCopied);
  std::vector<Call> commits = dos_.calls_of(Op::kCommit);
  ASSERT_EQ(commits.size(), 1u);
  std::vector<Op> on_target;
  for (const Call& call : dos_.calls()) {
    if (call.handle == commits[0].handle && call.op != Op::kWrite) on_target.push_back(call.op);
  }
  EXPECT_EQ(on_target.back(), Op::kClose);
  EXPECT_EQ(on_target[on_target.size() - 2], Op::kCommit);
  EXPECT_TRUE(dos_.open_handles().empty());
}

// The host's own copy where it serves one, the reads and writes where it
// does not or where it stops: the same bytes either way.
TEST_F(InterpreterTest, CopyByTheHostOrBlockByBlock) {
  const std::string data = std::string(70000, 'a') + "tail\r\n";
  struct Case {
    bool served;
    bool refused;  // the host's copy fails
    size_t data_reads;
  } cases[] = {{false, false, 3}, {true, false, 0}, {true, true, 3}};
  for (const Case& c : cases) {
    SimDos dos;
    dos.set_stdout_console(false);
    dos.add_file("C:\\DATA.TXT", data);
    dos.set_host_copy(c.served);
    if (c.refused) dos.inject_on(Op::kCopyRest, 0, {Fault::Kind::kDosError, kDosAccessDenied});
    EXPECT_EQ(run_interpreter(dos, "/C copy DATA.TXT DATA.BAK"), 0);
    EXPECT_EQ(dos.file("C:\\DATA.BAK"), data);
    EXPECT_EQ(dos.stdout_bytes(), kCopied);
    size_t reads = 0;
    for (const Call& call : dos.calls_of(Op::kRead)) reads += call.count > 0 && call.error == 0;
    EXPECT_EQ(reads, c.data_reads + 1) << c.served << c.refused;  // the last one finds the end
    EXPECT_TRUE(dos.open_handles().empty());
  }
}

// A failure leaves nothing open and says so in DOS's words.
TEST_F(InterpreterTest, FailuresWhileCopying) {
  struct Case {
    Op op;
    Fault fault;
    std::string message;
  } cases[] = {
      {Op::kWrite, {Fault::Kind::kShortWrite, 0, 0, 3}, "Insufficient disk space"},
      {Op::kWrite, {Fault::Kind::kDosError, kDosAccessDenied}, "Write fault error writing drive C"},
      {Op::kRead, {Fault::Kind::kDosError, kDosAccessDenied}, "Read fault error reading drive C"},
      {Op::kCommit,
       {Fault::Kind::kDosError, kDosAccessDenied},
       "Write fault error writing drive C"},
      {Op::kCreate, {Fault::Kind::kDosError, kDosAccessDenied}, "File creation error"},
      {Op::kOpen, {Fault::Kind::kDosError, kDosAccessDenied}, "Access denied - DATA.TXT"},
  };
  for (const Case& c : cases) {
    SimDos dos;
    dos.set_stdout_console(false);
    dos.add_file("C:\\DATA.TXT", "abcdef");
    dos.inject_on(c.op, 0, c.fault);
    EXPECT_EQ(run_interpreter(dos, "/C copy DATA.TXT DATA.BAK"), 1) << c.message;
    EXPECT_EQ(dos.stdout_bytes(), c.message + "\r\n" + kNoneCopied);
    EXPECT_TRUE(dos.open_handles().empty()) << c.message;
    EXPECT_EQ(dos.file("C:\\DATA.TXT"), "abcdef");
  }
}

// A copy that fails before its target is on the disk leaves its target
// empty: one that may hold all the source's bytes would pass for a copy,
// and a part that a full disk cut short would keep the disk full.
TEST_F(InterpreterTest, AFailedCopyLeavesNoTargetThatPassesForOne) {
  struct Case {
    Op op;
    size_t nth;
    Fault fault;
    const char* message;
    const char* target;
  } cases[] = {
      // The read that finds the end.
      {Op::kRead,
       1,
       {Fault::Kind::kDosError, kDosAccessDenied},
       "Read fault error reading drive C",
       ""},
      {Op::kCommit,
       0,
       {Fault::Kind::kDosError, kDosAccessDenied},
       "Write fault error writing drive C",
       ""},
      {Op::kWrite, 0, {Fault::Kind::kShortWrite, 0, 0, 3}, "Insufficient disk space", ""},
      {Op::kWrite,
       0,
       {Fault::Kind::kDosError, kDosAccessDenied},
       "Write fault error writing drive C",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SimDos dos;
    dos.set_stdout_console(false);
    dos.add_file("C:\\DATA.TXT", "abcdef");
    dos.add_file("C:\\DATA.BAK", "old backup");
    dos.inject_on(c.op, c.nth, c.fault);
    EXPECT_EQ(run_interpreter(dos, "/C copy DATA.TXT DATA.BAK"), 1);
    EXPECT_EQ(dos.stdout_bytes(), std::string(c.message) + "\r\n" + kNoneCopied);
    EXPECT_EQ(dos.file("C:\\DATA.BAK"), c.target);
    EXPECT_TRUE(dos.open_handles().empty());
  }
  // A close that fails after the commit leaves the copy: it is on the disk.
  SimDos dos;
  dos.set_stdout_console(false);
  dos.add_file("C:\\DATA.TXT", "abcdef");
  dos.inject_on(Op::kClose, 0, Fault{Fault::Kind::kDosError, kDosInvalidHandle});
  EXPECT_EQ(run_interpreter(dos, "/C copy DATA.TXT DATA.BAK"), 1);
  EXPECT_EQ(dos.file("C:\\DATA.BAK"), "abcdef");
}

// The target is not made, so nothing is emptied, unless the source opened
// and is another file.
TEST_F(InterpreterTest, NoTargetForAMissingSourceOrTheSameFile) {
  dos_.add_link("C:\\WORK\\SAME.BAK", "C:\\WORK\\DATA.TXT");
  struct Case {
    const char* tail;
    std::string message;
  } cases[] = {
      {"/C copy NOPE.TXT DATA.BAK", "File not found - NOPE.TXT"},
      {"/C copy data.txt \\WORK\\DATA.TXT", "File cannot be copied onto itself"},
      {"/C copy DATA.TXT SAME.BAK", "File cannot be copied onto itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    size_t before = dos_.stdout_bytes().size();
    EXPECT_EQ(run_interpreter(dos_, c.tail), 1);
    EXPECT_EQ(dos_.stdout_bytes().substr(before), c.message + "\r\n" + kNoneCopied);
  }
  EXPECT_TRUE(dos_.calls_of(Op::kCreate).empty());
  EXPECT_EQ(dos_.file("C:\\WORK\\DATA.TXT"), "line 1\r\nline 2\r\n");
}

TEST_F(InterpreterTest, RedirectionTakesTheMessages) {
  EXPECT_EQ(run_interpreter(dos_, "/C copy DATA.TXT DATA.BAK>nul"), 0);
  EXPECT_EQ(run_interpreter(dos_, "/c COPY DATA.TXT B.BAK > msg.out\r"), 0);
  EXPECT_EQ(dos_.stdout_bytes(), "");
  EXPECT_EQ(dos_.file("C:\\WORK\\MSG.OUT"), kCopied);
  EXPECT_EQ(dos_.file("C:\\WORK\\B.BAK"), "line 1\r\nline 2\r\n");
  EXPECT_EQ(run_interpreter(dos_, "/C copy A B >>LOG"), 1);
  EXPECT_EQ(dos_.stdout_bytes(), "Syntax error\r\n");
  EXPECT_TRUE(dos_.open_handles().empty());
}

}  // namespace
}  // namespace vt
