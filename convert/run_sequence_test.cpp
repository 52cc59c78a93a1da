#include "convert/run_sequence.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convert/title.h"
#include "failure/error.h"
#include "failure/runtime.h"
#include "platform/dos_sim.h"

namespace vt {
namespace {

// The run sequence on a simulated machine whose standard output is
// redirected, so every message can be compared byte for byte.
class RunSequenceTest : public ::testing::Test {
 protected:
  RunSequenceTest() {
    sim.set_stdout_console(false);
    sim.set_stdin_console(false);
  }

  // Runs the statements; the error code they raise, or nothing.
  std::optional<uint16_t> run(size_t string_space = kDefaultStringSpace) {
    sim.set_stdout_console(stdout_console);
    Runtime rt(sim, sim.version(), ConsoleFlags{true, !stdout_console}, string_space);
    try {
      run_sequence(rt);
    } catch (const Error& e) {
      rt.files.drop_selection();
      rt.files.close_all();
      return e.code;
    }
    return std::nullopt;
  }

  static std::string title() {
    std::string t = "\r\n\r\n";
    for (const std::string& line : title_box()) t += line + "\r\n";
    return t + "\r\n";
  }

  SimDos sim;
  bool stdout_console = false;
};

TEST_F(RunSequenceTest, ConvertsTheNamedFile) {
  sim.set_tail("DATA.TXT");
  sim.add_file("C:\\DATA.TXT", "1.0 2.0 3.0\r\n\r\n4.0 5.0 6.0\r\n");
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), "'((1.0 2.0 3.0)\r\n  (4.0 5.0 6.0)\r\n )\r\n");
  EXPECT_EQ(sim.file("C:\\DATA.BAK"), "1.0 2.0 3.0\r\n\r\n4.0 5.0 6.0\r\n");
  EXPECT_EQ(sim.stdout_bytes(), title() +
                                    "Line number 1 processed...\r\n"
                                    "Line number 2 processed...\r\n"
                                    "\r\nFINISHED -- 2 lines processed\r\n");
  ASSERT_EQ(sim.execs().size(), 1u);
  EXPECT_EQ(sim.execs()[0], "C:\\COMMAND.COM|/C copy DATA.TXT DATA.BAK>nul");
  EXPECT_TRUE(sim.open_handles().empty());
}

TEST_F(RunSequenceTest, AsksForTheNameWhenTheTailIsBlank) {
  sim.set_tail("   ");
  sim.set_stdin_bytes("data.txt\r");
  sim.add_file("C:\\DATA.TXT", "7\r\n");
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), "'((7)\r\n )\r\n");
  EXPECT_EQ(sim.execs()[0], "C:\\COMMAND.COM|/C copy data.txt data.BAK>nul");
  EXPECT_EQ(sim.stdout_bytes(), title() + "Enter input ASCII data filename: data.txt\r\n\r\n" +
                                    "Line number 1 processed...\r\n"
                                    "\r\nFINISHED -- 1 lines processed\r\n");
}

TEST_F(RunSequenceTest, BackupNameReplacesTheLastFourCharacters) {
  struct Case {
    const char* input;
    const char* exec;
  } cases[] = {
      {"MYDATA", "C:\\COMMAND.COM|/C copy MYDATA MY.BAK>nul"},
      {"ABCD", "C:\\COMMAND.COM|/C copy ABCD .BAK>nul"},
  };
  for (const Case& c : cases) {
    sim.set_tail(c.input);
    run();
    EXPECT_EQ(sim.execs().back(), c.exec);
  }
}

// Each step that refuses its input stops the run before anything is
// copied, created or changed.
TEST_F(RunSequenceTest, RefusedNamesTouchNothing) {
  struct Case {
    std::string tail;
    uint16_t error;
  } cases[] = {
      {"ABC", kErrIllegalFunction},        {"DATA.TXT ", kErrBadFileName},
      {"DATA.TXT OTHER", kErrBadFileName}, {"\tDATA.TXT", kErrBadFileName},
      {"DA+A.TXT", kErrBadFileName},       {"DA|A.TXT", kErrBadFileName},
      {"DA>A.TXT", kErrBadFileName},       {std::string(58, 'A'), kErrIllegalFunction},
  };
  sim.add_file("C:\\DATA.TXT", "keep\r\n");
  for (const Case& c : cases) {
    sim.set_tail(c.tail);
    EXPECT_EQ(run(), c.error) << c.tail;
  }
  EXPECT_TRUE(sim.execs().empty());
  EXPECT_TRUE(sim.calls_of(Op::kOpen).empty());
  EXPECT_TRUE(sim.calls_of(Op::kCreate).empty());
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), "keep\r\n");
}

TEST_F(RunSequenceTest, LongestCommandIsHandedOver) {
  std::string name = std::string(8, 'D') + "\\" + std::string(8, 'E') + "\\" + std::string(8, 'F') +
                     "\\" + std::string(8, 'G') + "\\" + std::string(8, 'H') + "\\" +
                     "DATA0001.TXT";
  ASSERT_EQ(name.size(), 57u);
  sim.add_file("C:\\" + name, "1\r\n");
  sim.add_file("C:\\NU", "keep");
  sim.set_tail(name);
  EXPECT_EQ(run(), std::nullopt);
  ASSERT_EQ(sim.execs().size(), 1u);
  EXPECT_EQ(sim.execs()[0].size() - sim.execs()[0].find("copy"), 124u);
  // The copy's message went to the null device, not to a file "NU".
  EXPECT_EQ(sim.file("C:\\NU"), "keep");
  EXPECT_EQ(sim.file("C:\\" + name.substr(0, 53) + ".BAK"), "1\r\n");
}

TEST_F(RunSequenceTest, InterpreterThatCannotStart) {
  sim.set_tail("DATA.TXT");
  sim.add_file("C:\\DATA.TXT", "1\r\n");
  sim.set_exec([](SimDos&, std::string_view, std::string_view) {
    return DosResult{0, kDosNoMemory};
  });
  EXPECT_EQ(run(), kErrOutOfMemory);
  sim.set_exec(nullptr);
  sim.set_env({"COMSPEC=C:\\NOWHERE\\SHELL.COM"});
  EXPECT_EQ(run(), kErrIllegalFunction);
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), "1\r\n");
  EXPECT_FALSE(sim.exists("C:\\DATA.BAK"));
}

TEST_F(RunSequenceTest, MissingInputAndBackup) {
  sim.set_tail("NONE.TXT");
  EXPECT_EQ(run(), kErrFileNotFound);
  EXPECT_FALSE(sim.exists("C:\\NONE.TXT"));
}

TEST_F(RunSequenceTest, BackupNameOfTheInputIsRefused) {
  sim.set_tail("DATA.BAK");
  sim.add_file("C:\\DATA.BAK", "1 2\r\n");
  EXPECT_EQ(run(), kErrFileAlreadyOpen);
  EXPECT_EQ(sim.file("C:\\DATA.BAK"), "1 2\r\n");
  // Nothing cut it: the copy's refusal is all that was written anywhere.
  for (const Call& c : sim.calls_of(Op::kWrite)) EXPECT_NE(c.count, 0u);
}

TEST_F(RunSequenceTest, StaleBackupIsNotConvertedOverTheInput) {
  sim.set_tail("DATA.TXT");
  sim.add_file("C:\\DATA.TXT", "new\r\n");
  sim.add_file("C:\\DATA.BAK", "old\r\n");
  sim.set_exec([](SimDos&, std::string_view, std::string_view) { return DosResult{}; });
  EXPECT_EQ(run(), kErrPathFileAccess);
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), "new\r\n");
  EXPECT_EQ(sim.file("C:\\DATA.BAK"), "old\r\n");
}

TEST_F(RunSequenceTest, BackupLeftByAnEarlierRunIsConvertedWhenTheInputIsGone) {
  sim.set_tail("DATA.TXT");
  sim.add_file("C:\\DATA.BAK", "old\r\n");
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), "'((old)\r\n )\r\n");
}

TEST_F(RunSequenceTest, ListLineLongerThanAStringIsRefused) {
  sim.set_tail("DATA.TXT");
  sim.add_file("C:\\DATA.TXT", "first\r\n" + std::string(32764, 'x') + "\r\n");
  EXPECT_EQ(run(), kErrIllegalFunction);
  // The list so far reaches the file when the files are closed.
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), "'((first)\r\n");
  EXPECT_EQ(sim.file("C:\\DATA.BAK")->size(), 32764u + 9);
}

TEST_F(RunSequenceTest, LongestListLineIsWritten) {
  sim.set_tail("DATA.TXT");
  sim.add_file("C:\\DATA.TXT", std::string(32763, 'x'));
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), "'((" + std::string(32763, 'x') + ")\r\n )\r\n");
}

TEST_F(RunSequenceTest, ShortStringSpace) {
  sim.set_tail("DATA.TXT");
  sim.add_file("C:\\DATA.TXT", std::string(3000, 'x') + "\r\n");
  EXPECT_EQ(run(4096), kErrOutOfStringSpace);
}

TEST_F(RunSequenceTest, FullDiskKeepsWhatFit) {
  sim.set_tail("DATA.TXT");
  std::string data;
  for (int i = 0; i < 100; ++i) data += "1.0 2.0 3.0\r\n";
  sim.add_file("C:\\DATA.TXT", data);
  stdout_console = true;  // so that only the rewrite writes through handles
  // The copy makes the backup first; fail the rewrite's second block write.
  sim.set_exec([&](SimDos& s, std::string_view, std::string_view) {
    s.add_file("C:\\DATA.BAK", data);
    Fault f;
    f.kind = Fault::Kind::kShortWrite;
    f.short_count = 100;
    s.inject_on(Op::kWrite, 2, f);
    return DosResult{};
  });
  EXPECT_EQ(run(), kErrDiskFull);
  std::optional<std::string> out = sim.file("C:\\DATA.TXT");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 512u + 100u);
  EXPECT_EQ(sim.file("C:\\DATA.BAK"), data);
  EXPECT_TRUE(sim.open_handles().empty());
}

TEST_F(RunSequenceTest, CounterDoesNotWrap) {
  sim.set_tail("DATA.TXT");
  std::string data;
  for (int i = 0; i < 33000; ++i) data += "1\r\n";
  sim.add_file("C:\\DATA.TXT", data);
  EXPECT_EQ(run(), std::nullopt);
  const std::string out = sim.stdout_bytes();
  EXPECT_NE(out.find("Line number 32768 processed...\r\n"), std::string::npos);
  EXPECT_NE(out.find("FINISHED -- 33000 lines processed\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vt
