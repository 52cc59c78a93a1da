#include "convert/run_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "command/interpreter.h"
#include "convert/journal.h"
#include "convert/screen_texts.h"
#include "platform/sim/dos_sim.h"
#include "runtime/runtime.h"

namespace vt {
namespace {

// Runs the statements; the error code they raise, or nothing. The files
// and then the input's lock are closed, as the end sequence closes them.
std::optional<uint16_t> run_statements(SimDos& sim, bool stdout_console,
                                       size_t string_space = kDefaultStringSpace) {
  Runtime rt(sim, sim.version(), ConsoleFlags{true, !stdout_console}, string_space);
  std::optional<uint16_t> code;
  try {
    run_sequence(rt);
  } catch (const Error& e) {
    rt.files.drop_selection();
    rt.files.close_all();
    code = e.code;
  }
  if (std::optional<uint16_t> h = rt.handover.take_input()) sim.close(*h);
  if (std::optional<uint16_t> h = rt.handover.take_backup()) sim.close(*h);
  // The journal goes, unless it records a cut.
  if (journal_ends_with(rt.handover, false, true)) {
    release_journal(sim, rt.handover);
  } else if (std::optional<HeldJournal> j = rt.handover.take_journal()) {
    sim.close(j->handle);
  }
  return code;
}

// The run sequence on a simulated machine whose standard output is
// redirected, so every message can be compared byte for byte.
class RunSequenceTest : public ::testing::Test {
 protected:
  RunSequenceTest() {
    sim.set_program(run_interpreter);
    sim.set_stdout_console(false);
    sim.set_stdin_console(false);
  }

  std::optional<uint16_t> run(size_t string_space = kDefaultStringSpace) {
    sim.set_stdout_console(stdout_console);
    return run_statements(sim, stdout_console, string_space);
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
  sim.set_stdin_bytes("data.txt\r\n");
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
    sim.add_file(std::string("C:\\") + c.input, "1\r\n");
    sim.set_tail(c.input);
    run();
    ASSERT_FALSE(sim.execs().empty());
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
  sim.add_file("C:\\AAAAAAAA.AAA", "keep\r\n");  // what the long name reaches
  for (const Case& c : cases) {
    sim.set_tail(c.tail);
    EXPECT_EQ(run(), c.error) << c.tail;
  }
  EXPECT_TRUE(sim.execs().empty());
  // A name that is refused only when its command is handed over was opened
  // for its lock: for reading, which changes nothing.
  for (const Call& c : sim.calls_of(Op::kOpen)) EXPECT_EQ(c.count, kAccessRead) << c.text;
  EXPECT_TRUE(sim.calls_of(Op::kCreate).empty());
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), "keep\r\n");
  EXPECT_EQ(sim.file("C:\\AAAAAAAA.AAA"), "keep\r\n");
}

// cmd.exe would read these as its own and run what follows them: refused
// where it is the interpreter, taken as DOS took them otherwise.
TEST_F(RunSequenceTest, NamesThatCmdWouldRun) {
  const char* names[] = {"X&EVIL.BAT", "A^B.TXT", "(A).TXT", "%P%.TXT", "A!B.TXT"};
  for (const char* comspec : {"COMSPEC=C:\\WINDOWS\\SYSTEM32\\cmd.exe", "COMSPEC=CMD"}) {
    sim.set_env({comspec});
    for (const char* name : names) {
      sim.add_file(std::string("C:\\") + name, "keep\r\n");
      sim.set_tail(name);
      EXPECT_EQ(run(), kErrBadFileName) << comspec << " " << name;
      EXPECT_EQ(sim.file(std::string("C:\\") + name), "keep\r\n");
    }
    EXPECT_TRUE(sim.execs().empty());
    EXPECT_TRUE(sim.calls_of(Op::kOpen).empty());
  }
  sim.set_env({"COMSPEC=C:\\COMMAND.COM"});
  sim.set_tail("X&EVIL.BAT");
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(sim.execs().back(), "C:\\COMMAND.COM|/C copy X&EVIL.BAT X&EVIL.BAK>nul");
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

// A missing input (a typo, a dangling link) is no reason to convert an old
// backup of that name into a new file: the run stops before its copy.
TEST_F(RunSequenceTest, MissingInputStopsBeforeTheCopyWhateverBackupIsThere) {
  sim.add_file("C:\\DATA.BAK", "old\r\n");
  sim.add_dangling_link("C:\\LINK.TXT");
  sim.add_dir("C:\\SUB");
  std::vector<std::string> before = sim.list("C:\\");
  struct Case {
    const char* tail;
    uint16_t error;
  } cases[] = {
      {"DATA.TXT", kErrFileNotFound},
      {"LINK.TXT", kErrFileNotFound},
      {"SUB\\DATA.TXT", kErrFileNotFound},
      {"NODIR\\DATA.TXT", kErrPathNotFound},
      {"D:DATA.TXT", kErrDeviceUnavailable},
      {"DA[A.TXT", kErrBadFileName},  // the name rules answer first
  };
  for (const Case& c : cases) {
    sim.set_tail(c.tail);
    EXPECT_EQ(run(), c.error) << c.tail;
  }
  EXPECT_TRUE(sim.execs().empty());
  EXPECT_TRUE(sim.calls_of(Op::kCreate).empty());
  EXPECT_EQ(sim.list("C:\\"), before);
  EXPECT_EQ(sim.file("C:\\DATA.BAK"), "old\r\n");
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
    // After the journal's record of the cut, the cut and the first block.
    s.inject_on(Op::kWrite, s.calls_of(Op::kWrite).size() + 3, f);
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

// Standard output onto the input or an existing backup, under any name,
// stops the run before the copy; onto another file it is no concern.
TEST(RunSequenceOutput, OntoTheDataStopsBeforeTheCopy) {
  const std::string data = "1 2\r\n";
  struct Case {
    const char* out;
    bool old_backup;
    std::optional<uint16_t> error;
  } cases[] = {
      {"C:\\DATA.TXT", false, kErrFileAlreadyOpen}, {"C:\\DATA.BAK", false, kErrFileAlreadyOpen},
      {"C:\\DATA.BAK", true, kErrFileAlreadyOpen},  {"C:\\LINK.LOG", false, kErrFileAlreadyOpen},
      {"C:\\OUT.LOG", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out) + (c.old_backup ? " with an old backup" : ""));
    SimDos sim;
    sim.set_program(run_interpreter);
    sim.set_stdin_console(false);
    sim.set_tail("DATA.TXT");
    sim.add_file("C:\\DATA.TXT", data);
    sim.add_symbolic_link("C:\\LINK.LOG", "C:\\DATA.TXT");
    if (c.old_backup) sim.add_file("C:\\DATA.BAK", "old\r\n");
    sim.set_stdout_file(c.out);
    EXPECT_EQ(run_statements(sim, false), c.error);
    if (c.error) {
      EXPECT_TRUE(sim.execs().empty());
      EXPECT_TRUE(sim.calls_of(Op::kCreate).empty());
      // Only the title reached the data, at its end, through standard output.
      EXPECT_EQ(sim.file("C:\\DATA.TXT")->substr(0, data.size()), data);
      // No copy either: an old backup keeps its bytes, and no other is made.
      std::optional<std::string> backup = sim.file("C:\\DATA.BAK");
      if (c.old_backup) {
        EXPECT_EQ(backup->substr(0, 5), "old\r\n");
      } else if (std::string_view(c.out) != "C:\\DATA.BAK") {
        EXPECT_FALSE(backup);
      }
    } else {
      EXPECT_EQ(sim.file("C:\\DATA.TXT"), "'((1 2)\r\n )\r\n");
      EXPECT_NE(sim.file("C:\\OUT.LOG")->find("FINISHED"), std::string::npos);
    }
  }
}

// A run that finds its input's lock taken stops before its copy and
// touches nothing.
TEST(RunSequenceLock, TakenLockStopsTheRunBeforeItsCopy) {
  SimDos sim;
  sim.set_program(run_interpreter);
  sim.set_stdin_console(false);
  sim.set_stdout_console(false);
  sim.set_tail("DATA.TXT");
  sim.add_file("C:\\DATA.TXT", "1 2\r\n");
  sim.add_symbolic_link("C:\\LINK.TXT", "C:\\DATA.TXT");
  DosResult other = sim.open("C:\\LINK.TXT", kAccessRead);
  ASSERT_FALSE(sim.lock(other.value, 0x7FFFFFFF, 1).failed());
  EXPECT_EQ(run_statements(sim, false), kErrPermissionDenied);
  EXPECT_TRUE(sim.execs().empty());
  EXPECT_TRUE(sim.calls_of(Op::kCreate).empty());
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), "1 2\r\n");
  EXPECT_FALSE(sim.exists("C:\\DATA.BAK"));
  EXPECT_EQ(sim.open_handles(), std::vector<uint16_t>{other.value});
}

// A file that another program holds open without sharing it cannot be
// locked, nor copied: the run stops as for a lock that another run holds.
TEST(RunSequenceLock, AFileHeldWithoutSharingStopsTheRunBeforeItsCopy) {
  SimDos sim;
  sim.set_program(run_interpreter);
  sim.set_stdin_console(false);
  sim.set_stdout_console(false);
  sim.set_tail("DATA.TXT");
  sim.add_file("C:\\DATA.TXT", "1 2\r\n");
  Fault shared;
  shared.dos_error = kDosAccessDenied;
  shared.extended = kExtSharingViolation;
  sim.inject_on(Op::kOpen, 0, shared);
  EXPECT_EQ(run_statements(sim, false), kErrPermissionDenied);
  EXPECT_TRUE(sim.execs().empty());
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), "1 2\r\n");
  EXPECT_FALSE(sim.exists("C:\\DATA.BAK"));

  // Access denied for another cause: an input the run cannot write, which
  // it refuses before making a backup for nothing.
  SimDos denied;
  denied.set_program(run_interpreter);
  denied.set_stdin_console(false);
  denied.set_stdout_console(false);
  denied.set_tail("DATA.TXT");
  denied.add_file("C:\\DATA.TXT", "1 2\r\n");
  denied.inject_on(Op::kOpen, 0, Fault{});
  EXPECT_EQ(run_statements(denied, false), kErrPathFileAccess);
  EXPECT_TRUE(denied.execs().empty());
}

}  // namespace
}  // namespace vt
