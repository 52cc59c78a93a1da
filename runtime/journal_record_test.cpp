#include "runtime/journal_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt {
namespace {

JournalRecord record_in(JournalState state) {
  JournalRecord r;
  r.input = "POINTS.TXT";
  r.identity = {2049, 1234567};
  r.state = state;
  if (state != JournalState::kClaimed) {
    r.backup_length = 10485760;
    r.backup_checksum = 0x0123456789ABCDEFULL;
  }
  return r;
}

const JournalState kStates[] = {JournalState::kClaimed, JournalState::kCut, JournalState::kDone};
const JournalFound kFoundOf[] = {JournalFound::kClaimed, JournalFound::kCut, JournalFound::kDone};

TEST(JournalRecord, EachStateReadsBackAsWritten) {
  EXPECT_EQ(journal_text(record_in(JournalState::kCut)),
            "VORTELAN journal 1\r\ninput POINTS.TXT\r\nidentity 2049 1234567\r\nstate cut\r\n"
            "backup 10485760 0123456789ABCDEF\r\nend\r\n");
  for (size_t i = 0; i < 3; ++i) {
    JournalRead read = read_journal(journal_text(record_in(kStates[i])));
    EXPECT_EQ(read.found, kFoundOf[i]);
    EXPECT_EQ(read.record, record_in(kStates[i]));
  }
}

// What a run that died while writing, or a power cut after it, leaves:
// none of it records a cut.
TEST(JournalRecord, WhatAWriteCutShortLeavesIsToldApart) {
  EXPECT_EQ(read_journal("").found, JournalFound::kEmpty);
  EXPECT_EQ(read_journal(std::string(4096, '\0')).found, JournalFound::kNulFilled);
  for (JournalState state : kStates) {
    std::string whole = journal_text(record_in(state));
    for (size_t n = 1; n < whole.size(); ++n) {
      SCOPED_TRACE(whole.substr(0, n));
      EXPECT_EQ(read_journal(whole.substr(0, n)).found, JournalFound::kNoClosingLine);
      EXPECT_EQ(read_journal(whole.substr(0, n) + std::string(512, '\0')).found,
                JournalFound::kNoClosingLine);
    }
    // Whole, with the NUL bytes a file system may add past it.
    EXPECT_EQ(read_journal(whole + std::string(100, '\0')).record, record_in(state));
  }
}

TEST(JournalRecord, AnotherFormatOrAnotherFileIsNoRecord) {
  std::string cut = journal_text(record_in(JournalState::kCut));
  // Changed in place, letter by letter: gcc 12 for Windows warns wrongly
  // of a replace by a literal with warnings as errors.
  std::string other_format = cut;
  other_format[cut.find('1')] = '2';
  EXPECT_EQ(read_journal(other_format).found, JournalFound::kOtherFormat);
  std::string unknown_state = cut;
  size_t state_at = cut.find("cut");
  for (size_t i = 0; i < 3; ++i) unknown_state[state_at + i] = "odd"[i];
  // A record of the cut that lacks its backup line.
  std::string no_backup_line = cut;
  size_t backup_at = cut.find("backup ");
  no_backup_line.erase(backup_at, cut.find("end") - backup_at);
  const std::vector<std::string> others = {
      "1.0 2.0 3.0\r\n4 5 6\r\n",
      "'((1 2)\r\n )\r\n",
      "vortelan journal 1\r\nend\r\n",
      cut + "more\r\n",
      unknown_state,
      no_backup_line,
      "VORTELAN journal 1\r\nend\r\n",
      std::string(2000, 'x') + "\r\nend\r\n",
  };
  for (const std::string& bytes : others) {
    EXPECT_EQ(read_journal(bytes).found, JournalFound::kNotAJournal) << bytes;
  }
}

}  // namespace
}  // namespace vt
