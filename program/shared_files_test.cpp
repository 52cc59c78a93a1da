// The whole program on the simulated machine, where the files a run shares
// or does not own are set up as no real disk lets a test set them up at will:
// refusals before the copy, the backup's lock, the backup's own commit and
// standard output onto the data.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/interpreter.h"
#include "convert/run_sequence.h"
#include "platform/sim/dos_sim.h"
#include "program/program.h"

namespace vt {
namespace {

constexpr const char* kData = "1 2\r\n\r\n  3 4  \r\n";
constexpr const char* kList = "'((1 2)\r\n  (3 4)\r\n )\r\n";

// A machine whose standard handles are redirected, with the interpreter.
void prepare(SimDos& m) {
  m.set_program(run_interpreter);
  m.set_stdout_console(false);
  m.set_stdin_console(false);
}

// The exit status of the whole program.
int run_on(SimDos& m, std::string_view tail) {
  m.set_tail(tail);
  try {
    run_program(m, run_sequence);
  } catch (const SimTerminated& t) {
    return t.code;
  }
  return -1;
}

class SharedFilesTest : public ::testing::Test {
 protected:
  SharedFilesTest() { prepare(sim); }
  int run(std::string_view tail) { return run_on(sim, tail); }
  SimDos sim;
};

// Each is refused before the copy: nothing is run, made or changed.
TEST_F(SharedFilesTest, NamesThatReachNoOneFileTouchNothing) {
  struct Case {
    const char* what;
    std::function<void(SimDos&)> set_up;
    const char* tail;
    int status;
  } cases[] = {
      {"a FIFO as the input", [](SimDos& s) { s.add_fifo("C:\\DATA.TXT"); }, "DATA.TXT", 75},
      {"a FIFO as the backup",
       [](SimDos& s) {
         s.add_file("C:\\DATA.TXT", kData);
         s.add_fifo("C:\\DATA.BAK");
       },
       "DATA.TXT", 75},
      {"a dangling link as the backup",
       [](SimDos& s) {
         s.add_file("C:\\DATA.TXT", kData);
         s.add_dangling_link("C:\\DATA.BAK");
       },
       "DATA.TXT", 75},
      {"two spellings of the input",
       [](SimDos& s) {
         s.add_file("C:\\data.txt", "lower\r\n");
         s.add_file("C:\\Data.txt", "mixed\r\n");
       },
       "DATA.TXT", 64},
      {"two spellings of the backup",
       [](SimDos& s) {
         s.add_file("C:\\DATA.TXT", kData);
         s.add_file("C:\\data.bak", "lower\r\n");
         s.add_file("C:\\Data.bak", "mixed\r\n");
       },
       "DATA.TXT", 64},
      {"two spellings of a folder",
       [](SimDos& s) {
         s.add_dir("C:\\sub");
         s.add_dir("C:\\Sub");
         s.add_file("C:\\sub\\DATA.TXT", "lower\r\n");
         s.add_file("C:\\Sub\\DATA.TXT", "mixed\r\n");
       },
       "SUB\\DATA.TXT", 64},
      {"a part cut where the host holds it uncut",
       [](SimDos& s) {
         s.add_file("C:\\run.1000\\DATA.TXT", "thousand\r\n");
         s.add_file("C:\\run.100\\DATA.TXT", "hundred\r\n");
       },
       "RUN.1000\\DATA.TXT", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimDos m;
    prepare(m);
    c.set_up(m);
    std::vector<std::string> before = m.list("C:\\");
    EXPECT_EQ(run_on(m, c.tail), c.status);
    EXPECT_TRUE(m.execs().empty());
    EXPECT_TRUE(m.calls_of(Op::kCreate).empty());
    EXPECT_EQ(m.list("C:\\"), before);
  }
}

// The same name cut by the 8.3 rules, with nothing by its uncut spelling,
// is what DOS makes of it.
TEST_F(SharedFilesTest, CutPartWithoutItsUncutSpellingConvertsAsDosReadsIt) {
  sim.add_file("C:\\run.100\\DATA.TXT", kData);
  EXPECT_EQ(run("RUN.1000\\DATA.TXT"), 0);
  EXPECT_EQ(sim.file("C:\\run.100\\DATA.TXT"), kList);
}

// Another run with the same backup, while this one copies, finds the
// backup's journal there and locked; the backup itself is not held while
// the copy writes it.
TEST_F(SharedFilesTest, BackupIsClaimedFromBeforeTheCopy) {
  sim.add_file("C:\\DATA.TXT", kData);
  sim.add_file("C:\\DATA.BAK", "old\r\n");
  std::optional<uint16_t> made, other, backup;
  sim.set_exec([&](SimDos& s, std::string_view, std::string_view tail) {
    made = s.create_new("C:\\data.vtj", 0).error;
    DosResult h = s.open("C:\\data.vtj", kAccessReadWrite);
    other = s.lock(h.value, 0x7FFFFFFF, 1).error;
    s.close(h.value);
    h = s.open("C:\\data.bak", kAccessRead);
    backup = s.lock(h.value, 0x7FFFFFFF, 1).error;
    s.close(h.value);
    run_interpreter(s, tail);
    return DosResult{};
  });
  EXPECT_EQ(run("DATA.TXT"), 0);
  EXPECT_EQ(made, kDosFileExists);
  EXPECT_EQ(other, kDosLockViolation);
  EXPECT_EQ(backup, kDosOk);
  EXPECT_FALSE(sim.exists("C:\\DATA.VTJ"));
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), kList);
  EXPECT_EQ(sim.file("C:\\DATA.BAK"), kData);
  EXPECT_TRUE(sim.open_handles().empty());
}

// A backup name that is another name of the input: the input has other
// names, which converting it would change.
TEST_F(SharedFilesTest, BackupThatIsAnotherNameOfTheInputIsRefused) {
  sim.add_file("C:\\DATA.TXT", kData);
  sim.add_link("C:\\DATA.BAK", "C:\\DATA.TXT");
  EXPECT_EQ(run("DATA.TXT"), 75);
  EXPECT_TRUE(sim.execs().empty());
  EXPECT_EQ(sim.file("C:\\DATA.TXT"), kData);
  EXPECT_TRUE(sim.open_handles().empty());
}

// An interpreter of the user's own that syncs nothing: the run commits the
// backup itself, so a power cut after the input is cut keeps the data.
TEST_F(SharedFilesTest, BackupIsOnTheDiskWhateverMadeTheCopy) {
  sim.add_file("C:\\DATA.TXT", kData);
  sim.set_exec([](SimDos& s, std::string_view, std::string_view) {
    DosResult out = s.create("C:\\DATA.BAK", 0);
    std::string data = kData;
    s.write(out.value, reinterpret_cast<const uint8_t*>(data.data()),
            static_cast<uint16_t>(data.size()));
    s.close(out.value);
    return DosResult{};
  });
  EXPECT_EQ(run("DATA.TXT"), 0);
  for (const auto& machine : sim.power_cut_outcomes()) {
    EXPECT_EQ(machine->file("C:\\DATA.BAK"), kData);
  }
}

// Another program changes the input between the backup check and the open
// for writing (an append; a save by rename): nothing is cut, and the run
// is no success.
TEST_F(SharedFilesTest, InputChangedAfterTheCheckIsNotCut) {
  struct Case {
    const char* what;
    void (*change)(SimDos&);
    const char* after;
  } cases[] = {
      {"an append",
       [](SimDos& s) {
         DosResult h = s.open("C:\\DATA.TXT", kAccessWrite);
         uint64_t end = 0;
         s.seek(h.value, kSeekEnd, 0, &end);
         s.write(h.value, reinterpret_cast<const uint8_t*>("5 6\r\n"), 5);
         s.close(h.value);
       },
       "1 2\r\n\r\n  3 4  \r\n5 6\r\n"},
      {"a save by rename",
       [](SimDos& s) {
         s.remove("C:\\DATA.TXT");
         s.add_file("C:\\DATA.TXT", "saved\r\n");
       },
       "saved\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimDos m;
    prepare(m);
    m.add_file("C:\\DATA.TXT", kData);
    Fault other;
    other.kind = Fault::Kind::kOtherProgram;
    other.other = std::make_shared<std::function<void()>>([&] { c.change(m); });
    // The open for writing: the first of the input with access 1.
    size_t writing_open = 0;
    {
      SimDos clean;
      prepare(clean);
      clean.add_file("C:\\DATA.TXT", kData);
      ASSERT_EQ(run_on(clean, "DATA.TXT"), 0);
      size_t nth = 0;
      for (const Call& call : clean.calls()) {
        if (call.op != Op::kOpen) continue;
        if (call.count == kAccessWrite && call.text.find("DATA.TXT") != std::string::npos) break;
        ++nth;
      }
      writing_open = nth;
    }
    m.inject_on(Op::kOpen, writing_open, other);
    EXPECT_EQ(run_on(m, "DATA.TXT"), 75);
    EXPECT_EQ(m.file("C:\\DATA.TXT"), c.after);
    EXPECT_EQ(m.file("C:\\DATA.BAK"), kData);
    EXPECT_TRUE(m.open_handles().empty());
  }
}

// A drive whose locks refuse the run for another cause than a conflict
// keeps no other run out: the run stops before its copy and names the
// folder; one without locks at all goes on.
TEST_F(SharedFilesTest, LocksRefusedStopTheRunLocksMissingDoNot) {
  for (uint16_t error : {kDosAccessDenied, kDosInvalidFunction}) {
    SCOPED_TRACE(error);
    SimDos m;
    prepare(m);
    m.add_file("C:\\WORK\\DATA.TXT", kData);
    Fault refused;
    refused.dos_error = error;
    m.inject_always(Op::kLock, 5, refused);
    m.inject_always(Op::kLock, 6, refused);
    m.inject_always(Op::kLock, 7, refused);
    if (error == kDosAccessDenied) {
      EXPECT_EQ(run_on(m, "WORK\\DATA.TXT"), 70);
      EXPECT_NE(m.stdout_bytes().find("The folder WORK refuses the run's locks"),
                std::string::npos);
      EXPECT_TRUE(m.execs().empty());
      EXPECT_EQ(m.list("C:\\WORK"), std::vector<std::string>{"DATA.TXT"});
    } else {
      EXPECT_EQ(run_on(m, "WORK\\DATA.TXT"), 0);
    }
  }
}

// With the name on the command line, standard output onto the data gets
// nothing at all: the report is written where standard error goes.
TEST_F(SharedFilesTest, OutputOntoTheDataGetsNothing) {
  for (const char* onto : {"C:\\DATA.TXT", "C:\\DATA.BAK"}) {
    SCOPED_TRACE(onto);
    SimDos m;
    m.set_program(run_interpreter);
    m.set_stdin_console(false);
    m.add_file("C:\\DATA.TXT", kData);
    m.add_file("C:\\DATA.BAK", "old\r\n");
    m.set_stdout_file(onto);
    EXPECT_EQ(run_on(m, "DATA.TXT"), 55);
    EXPECT_EQ(m.file("C:\\DATA.TXT"), kData);
    EXPECT_EQ(m.file("C:\\DATA.BAK"), "old\r\n");
    EXPECT_TRUE(m.execs().empty());
    std::vector<std::string> screen = m.screen_lines();
    ASSERT_FALSE(screen.empty());
    EXPECT_NE(screen.back().find("File already open"), std::string::npos);
  }
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// Two first runs whose backup is one file (POINTS.TXT and POINTS.DAT, no
// POINTS.BAK yet), the second started at every call of the first, each
// way round: a run that finishes leaves its own list, one that stops has
// touched nothing, and while the first holds the backup's claim the second
// stops with 70 before its copy. (Two runs one after the other share their
// backup as they always have.)
TEST(SharedBackupRace, NoInterleavingLosesData) {
  const std::string txt = "1 2\r\n", dat = "3 4\r\n";
  const std::string txt_list = "'((1 2)\r\n )\r\n", dat_list = "'((3 4)\r\n )\r\n";
  struct Order {
    const char* first;
    const char* second;
  } orders[] = {{"POINTS.TXT", "POINTS.DAT"}, {"POINTS.DAT", "POINTS.TXT"}};
  for (const Order& order : orders) {
    auto set_up = [&](SimDos& m) {
      prepare(m);
      m.add_file("C:\\POINTS.TXT", txt);
      m.add_file("C:\\POINTS.DAT", dat);
    };
    SimDos clean;
    set_up(clean);
    ASSERT_EQ(run_on(clean, order.first), 0);
    size_t claimed = 0, released = 0;
    for (size_t k = 0; k < clean.calls().size(); ++k) {
      const Call& c = clean.calls()[k];
      // The claim holds from the journal's lock (the first lock after it is
      // made): before that, another run may take the journal over.
      if (c.op == Op::kCreateNew) claimed = k;
      if (c.op == Op::kLock && claimed != 0 && clean.calls()[claimed].op == Op::kCreateNew) {
        claimed = k;
      }
      if (c.op == Op::kRemove) released = k;
    }
    ASSERT_LT(claimed, released);
    for (size_t k = 0; k < clean.call_count(); ++k) {
      SCOPED_TRACE(std::string(order.first) + " first, the other at call " + std::to_string(k));
      SimDos a;
      set_up(a);
      SimDos b;
      prepare(b);
      b.share_drive_of(a);
      b.set_tail(order.second);
      std::optional<int> second;
      Fault other;
      other.kind = Fault::Kind::kOtherProgram;
      other.other =
          std::make_shared<std::function<void()>>([&] { second = run_on(b, order.second); });
      a.inject_at(k, other);
      int first = run_on(a, order.first);
      ASSERT_TRUE(second);
      for (const auto& [name, status] : {std::pair{order.first, first}, {order.second, *second}}) {
        bool is_txt = std::string_view(name) == "POINTS.TXT";
        std::optional<std::string> now = a.file(std::string("C:\\") + name);
        if (status == 0) {
          EXPECT_EQ(now, is_txt ? txt_list : dat_list) << name;
        } else {
          EXPECT_EQ(now, is_txt ? txt : dat) << name << " ended with " << status;
        }
      }
      // The backup holds the data of the run that finished last.
      bool second_last = k > released && *second == 0;
      std::string_view last = second_last ? order.second : order.first;
      if (first == 0 || second_last) {
        EXPECT_EQ(a.file("C:\\POINTS.BAK"), last == "POINTS.TXT" ? txt : dat);
      }
      if (k > claimed && k < released) {
        EXPECT_EQ(*second, 70);
      }
      EXPECT_FALSE(a.exists("C:\\POINTS.VTJ"));
    }
  }
}

}  // namespace
}  // namespace vt
