#include "convert/journal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "base/reason.h"
#include "platform/sim/dos_sim.h"
#include "runtime/run_files.h"
#include "runtime/runtime.h"

namespace vt {
namespace {

constexpr const char* kJournal = "C:\\DATA.VTJ";

JournalRecord of_state(JournalState state) {
  JournalRecord r;
  r.input = "DATA.TXT";
  r.state = state;
  if (state != JournalState::kClaimed) r.backup_length = 3;
  return r;
}

struct Claim {
  std::optional<uint16_t> code;
  Why why = Why::kNone;
};

class JournalTest : public ::testing::Test {
 protected:
  JournalTest() : rt(sim, sim.version(), ConsoleFlags{true, true}, kDefaultStringSpace) {
    sim.set_stdout_console(false);
    sim.add_file("C:\\DATA.TXT", "1 2\r\n");
  }

  // The claim of DATA.BAK for `input`, resolved as the looks before it
  // resolve it, with the error it raised, if any.
  Claim claim(const char* input = "DATA.TXT") {
    files = RunFiles{};
    files.input.name = input;
    files.input.absolute = absolute_name(sim, input);
    FileFacts facts;
    if (!sim.name_facts(files.input.spelt(), &facts).failed()) files.input.found = facts;
    files.backup.name = "DATA.BAK";
    files.backup.absolute = absolute_name(sim, "DATA.BAK");
    Claim out;
    try {
      claim_journal(rt, files);
    } catch (const Error& e) {
      out.code = e.code;
      if (const Reason* r = reason_of(e)) out.why = r->why;
    }
    return out;
  }

  // The end of a run that never cut: the journal goes unless it records a cut.
  void end(bool input_whole) {
    if (journal_ends_with(rt.handover, input_whole, true)) {
      release_journal(sim, rt.handover);
    } else if (std::optional<HeldJournal> j = rt.handover.take_journal()) {
      sim.close(j->handle);
    }
  }

  SimDos sim;
  Runtime rt;
  RunFiles files;
};

// What a run that died before its cut leaves is the next run's to take.
TEST_F(JournalTest, TheClaimTakesOverAJournalThatRecordsNoCut) {
  const std::string claimed = journal_text(of_state(JournalState::kClaimed));
  const std::string left[] = {"", std::string(100, '\0'), claimed.substr(0, 30), claimed,
                              journal_text(of_state(JournalState::kDone))};
  for (const std::string& bytes : left) {
    SCOPED_TRACE(bytes);
    sim.add_file(kJournal, bytes);
    EXPECT_EQ(claim().code, std::nullopt);
    ASSERT_TRUE(rt.handover.journal());
    EXPECT_FALSE(rt.handover.journal()->earlier_cut);
    EXPECT_EQ(sim.file(kJournal), "");
    end(false);
    EXPECT_FALSE(sim.exists(kJournal));
    EXPECT_TRUE(sim.open_handles().empty());
  }
}

TEST_F(JournalTest, ARecordedCutIsHeldAndStaysUnlessTheInputIsWhole) {
  const std::string cut = journal_text(of_state(JournalState::kCut));
  for (bool whole : {false, true}) {
    sim.add_file(kJournal, cut);
    EXPECT_EQ(claim().code, std::nullopt);
    ASSERT_TRUE(rt.handover.journal() && rt.handover.journal()->earlier_cut);
    EXPECT_EQ(*rt.handover.journal()->earlier_cut, of_state(JournalState::kCut));
    EXPECT_EQ(sim.file(kJournal), cut);
    end(whole);
    EXPECT_EQ(sim.exists(kJournal), !whole);
  }
  // A recovery that never opened the input keeps the earlier cut, whatever.
  sim.add_file(kJournal, cut);
  ASSERT_EQ(claim().code, std::nullopt);
  EXPECT_FALSE(journal_ends_with(rt.handover, true, false));
  EXPECT_TRUE(journal_ends_with(rt.handover, true, true));
}

// Another program's file, a journal of another format, an input of the
// journal's name: refused, nothing touched.
TEST_F(JournalTest, WhatIsNotTheRunsToTakeIsLeftAsItIs) {
  std::string other_format = journal_text(of_state(JournalState::kClaimed));
  other_format[other_format.find('1')] = '7';
  struct Case {
    const char* what;
    std::string bytes;
    Why why;
  } cases[] = {
      {"a file of its own", "1 2 3\r\n", Why::kNotAJournal},
      {"another format", other_format, Why::kJournalOtherFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim.add_file(kJournal, c.bytes);
    Claim got = claim();
    EXPECT_EQ(got.code, kErrFileAlreadyExists);
    EXPECT_EQ(got.why, c.why);
    EXPECT_FALSE(rt.handover.journal());
    EXPECT_EQ(sim.file(kJournal), c.bytes);
    EXPECT_TRUE(sim.open_handles().empty());
  }
  sim.add_file("C:\\DATA.VTJ", "1 2\r\n");
  Claim named = claim("DATA.VTJ");
  EXPECT_EQ(named.code, kErrBadFileName);
  EXPECT_EQ(named.why, Why::kInputIsJournal);
}

// The cut is recorded and committed before anything is cut; the journal
// goes once the list is on the disk.
TEST_F(JournalTest, TheCutIsCommittedAndTheEndRemovesTheJournal) {
  ASSERT_EQ(claim().code, std::nullopt);
  files.compared.known = true;
  files.compared.sum.add("1 2\r\n");
  size_t before = sim.calls().size();
  record_cut(rt, files);
  JournalRead read = read_journal(*sim.file(kJournal));
  EXPECT_EQ(read.found, JournalFound::kCut);
  EXPECT_EQ(read.record.input, "DATA.TXT");
  EXPECT_EQ(read.record.backup_length, 5u);
  EXPECT_EQ(read.record.backup_checksum, files.compared.sum.value());
  EXPECT_TRUE(rt.handover.journal()->cut_recorded);
  bool committed = false;
  for (size_t k = before; k < sim.calls().size(); ++k) {
    const Call& c = sim.calls()[k];
    committed = committed || (c.op == Op::kCommit && c.handle == rt.handover.journal()->handle);
  }
  EXPECT_TRUE(committed);
  finish_journal(rt);
  EXPECT_FALSE(rt.handover.journal());
  EXPECT_FALSE(sim.exists(kJournal));
  EXPECT_TRUE(sim.open_handles().empty());
}

// A full disk that cuts the record short stops the run with 61 and a reason.
TEST_F(JournalTest, ARecordThatDoesNotFitIsADiskFull) {
  ASSERT_EQ(claim().code, std::nullopt);
  files.compared.known = true;
  Fault f;
  f.kind = Fault::Kind::kShortWrite;
  f.short_count = 10;
  sim.inject_on(Op::kWrite, sim.calls_of(Op::kWrite).size(), f);
  try {
    record_cut(rt, files);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.code, kErrDiskFull);
    ASSERT_NE(reason_of(e), nullptr);
    EXPECT_EQ(reason_of(e)->why, Why::kJournalNotWritten);
  }
  EXPECT_FALSE(rt.handover.journal()->cut_recorded);
  end(false);
  EXPECT_FALSE(sim.exists(kJournal));
}

}  // namespace
}  // namespace vt
