#include "convert/journal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "base/reason.h"
#include "convert/runtime.h"
#include "platform/sim/dos_sim.h"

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

// The claim of DATA.BAK for `input`, with the error it raised, if any.
Claim claim(Runtime& rt, const char* input = "DATA.TXT") {
  Claim out;
  try {
    claim_journal(rt, input, "DATA.BAK");
  } catch (const Error& e) {
    out.code = e.code;
    if (const Reason* r = reason_of(e)) out.why = r->why;
  }
  return out;
}

class JournalTest : public ::testing::Test {
 protected:
  JournalTest() : rt(sim, sim.version(), ConsoleFlags{true, true}, kDefaultStringSpace) {
    sim.set_stdout_console(false);
    sim.add_file("C:\\DATA.TXT", "1 2\r\n");
  }
  SimDos sim;
  Runtime rt;
};

// What a run that died before its cut leaves is the next run's to take.
TEST_F(JournalTest, TheClaimTakesOverAJournalThatRecordsNoCut) {
  const std::string claimed = journal_text(of_state(JournalState::kClaimed));
  const std::string left[] = {"",
                              std::string(100, '\0'),
                              claimed.substr(0, 30),
                              claimed,
                              journal_text(of_state(JournalState::kDone))};
  for (const std::string& bytes : left) {
    SCOPED_TRACE(bytes);
    sim.add_file(kJournal, bytes);
    Claim c = claim(rt);
    EXPECT_EQ(c.code, std::nullopt);
    ASSERT_TRUE(rt.journal);
    EXPECT_FALSE(rt.journal->earlier_cut);
    EXPECT_EQ(read_journal(*sim.file(kJournal)).found, JournalFound::kClaimed);
    end_journal(sim, rt.journal, false, std::nullopt);
    EXPECT_FALSE(sim.exists(kJournal));
    EXPECT_TRUE(sim.open_handles().empty());
  }
}

TEST_F(JournalTest, ARecordedCutIsHeldAndStaysUnlessTheInputIsWhole) {
  const std::string cut = journal_text(of_state(JournalState::kCut));
  for (bool whole : {false, true}) {
    sim.add_file(kJournal, cut);
    EXPECT_EQ(claim(rt).code, std::nullopt);
    ASSERT_TRUE(rt.journal && rt.journal->earlier_cut);
    EXPECT_EQ(*rt.journal->earlier_cut, of_state(JournalState::kCut));
    end_journal(sim, rt.journal, whole, std::nullopt);
    EXPECT_EQ(sim.exists(kJournal), !whole);
    if (!whole) {
      EXPECT_EQ(sim.file(kJournal), cut);
    }
  }
}

// Another program's file, a journal of another format, another run's
// journal, an input of the journal's name: refused, nothing touched.
TEST_F(JournalTest, WhatIsNotTheRunsToTakeIsLeftAsItIs) {
  std::string other_format = journal_text(of_state(JournalState::kClaimed));
  other_format[other_format.find('1')] = '7';
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t code;
    Why why;
  } cases[] = {
      {"a file of its own", "1 2 3\r\n", kErrFileAlreadyExists, Why::kNotAJournal},
      {"another format", other_format, kErrFileAlreadyExists, Why::kJournalOtherFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim.add_file(kJournal, c.bytes);
    Claim got = claim(rt);
    EXPECT_EQ(got.code, c.code);
    EXPECT_EQ(got.why, c.why);
    EXPECT_FALSE(rt.journal);
    EXPECT_EQ(sim.file(kJournal), c.bytes);
    EXPECT_TRUE(sim.open_handles().empty());
  }
  // Held by a live run.
  sim.add_file(kJournal, journal_text(of_state(JournalState::kClaimed)));
  DosResult other = sim.open(kJournal, kAccessRead);
  ASSERT_FALSE(sim.lock(other.value, 0x7FFFFFFF, 1).failed());
  EXPECT_EQ(claim(rt).code, kErrPermissionDenied);
  EXPECT_FALSE(rt.journal);
  sim.close(other.value);
  // The input named as its own journal.
  sim.add_file("C:\\DATA.VTJ", "1 2\r\n");
  Claim named = claim(rt, "DATA.VTJ");
  EXPECT_EQ(named.code, kErrBadFileName);
  EXPECT_EQ(named.why, Why::kInputIsJournal);
}

// The cut is recorded and committed before anything is cut; the journal
// goes, folder synced, once the list is on the disk.
TEST_F(JournalTest, TheCutIsCommittedAndTheEndRemovesTheJournal) {
  ASSERT_EQ(claim(rt).code, std::nullopt);
  Checksum sum;
  sum.add("1 2\r\n");
  size_t before = sim.calls().size();
  record_cut(rt, "DATA.TXT", sum);
  JournalRead read = read_journal(*sim.file(kJournal));
  EXPECT_EQ(read.found, JournalFound::kCut);
  EXPECT_EQ(read.record.input, "DATA.TXT");
  EXPECT_EQ(read.record.backup_length, 5u);
  EXPECT_EQ(read.record.backup_checksum, sum.value());
  EXPECT_TRUE(rt.journal->cut_recorded);
  bool committed = false;
  for (size_t k = before; k < sim.calls().size(); ++k) {
    const Call& c = sim.calls()[k];
    committed = committed || (c.op == Op::kCommit && c.handle == rt.journal->handle);
  }
  EXPECT_TRUE(committed);
  finish_journal(rt);
  EXPECT_FALSE(rt.journal);
  EXPECT_FALSE(sim.exists(kJournal));
  EXPECT_TRUE(sim.open_handles().empty());
}

// A full disk that cuts the record short stops the run with 61 and a reason.
TEST_F(JournalTest, ARecordThatDoesNotFitIsADiskFull) {
  ASSERT_EQ(claim(rt).code, std::nullopt);
  Fault f;
  f.kind = Fault::Kind::kShortWrite;
  f.short_count = 10;
  sim.inject_on(Op::kWrite, sim.calls_of(Op::kWrite).size(), f);
  Checksum sum;
  try {
    record_cut(rt, "DATA.TXT", sum);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.code, kErrDiskFull);
    ASSERT_NE(reason_of(e), nullptr);
    EXPECT_EQ(reason_of(e)->why, Why::kJournalNotWritten);
  }
  EXPECT_FALSE(rt.journal->cut_recorded);
  end_journal(sim, rt.journal, false, std::nullopt);
  EXPECT_FALSE(sim.exists(kJournal));
}

}  // namespace
}  // namespace vt
