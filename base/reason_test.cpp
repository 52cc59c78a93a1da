#include "base/reason.h"

#include <gtest/gtest.h>

#include "platform/sim/dos_sim.h"

namespace vt {
namespace {

Error caught(void (*raise)()) {
  try {
    raise();
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}

TEST(Reason, BelongsToTheErrorItWasRaisedWithOnly) {
  StatementPlace at(0x0042);
  Error with = caught([] { raise_because(kErrPathFileAccess, {Why::kTerminated, "A.TXT"}); });
  ASSERT_NE(reason_of(with), nullptr);
  EXPECT_EQ(reason_of(with)->file, "A.TXT");
  // Another error at another place has none of it.
  EXPECT_EQ(reason_of(Error{kErrPathFileAccess, Place{kStatementSegment, 0x0043}}), nullptr);
  EXPECT_EQ(reason_of(Error{kErrDiskFull, with.place}), nullptr);
  // The same error raised plainly again at the same place has none either.
  Error plain = caught([] { raise_error(kErrPathFileAccess); });
  EXPECT_EQ(plain.code, with.code);
  EXPECT_EQ(plain.place, with.place);
  EXPECT_EQ(reason_of(plain), nullptr);
}

TEST(Reason, LineFillsItsFieldsAndEndsWithCrLf) {
  EXPECT_EQ(reason_line({Why::kNone}), "");
  EXPECT_EQ(reason_line({Why::kTerminated}), "The run was ended by a termination request\r\n");
}

// As the host shows it: the names as its shell takes them (the host's
// spelling, relative to the working folder, quoted), the host's remedy.
TEST(Reason, LineShowsNamesAndRemediesAsTheHostsShellTakesThem) {
  SimDos sim;
  sim.set_cwd("WORK");
  sim.add_file("\\WORK\\Points.txt", "1 2\n");
  Reason lf{Why::kLineFeed, "C:\\WORK\\POINTS.TXT", {}, 3};
  EXPECT_EQ(reason_line(lf, sim),
            "Points.txt: line 3 ends in LF alone; first give it CR LF ends: "
            "sed -i 's/$/\\r/' Points.txt\r\n");
  EXPECT_EQ(reason_line({Why::kNameCharacter, "MY POINTS.TXT", {}, ' '}, sim),
            "'MY POINTS.TXT': a DOS name cannot hold a blank\r\n");
  EXPECT_EQ(reason_line({Why::kNameSlash, "SUB/PTS.TXT"}, sim),
            "A DOS name separates folders by \\, not /: 'SUB\\PTS.TXT'\r\n");
  sim.set_windows_shell(true);
  EXPECT_EQ(reason_line(lf, sim),
            "Points.txt: line 3 ends in LF alone; first give it CR LF ends, in PowerShell: "
            "(Get-Content Points.txt) | Set-Content Points.txt\r\n");
  EXPECT_EQ(reason_line({Why::kNameCharacter, "MY POINTS.TXT", {}, ' '}, sim),
            "\"MY POINTS.TXT\": a DOS name cannot hold a blank\r\n");
  EXPECT_EQ(reason_line({Why::kNameShort, "AB"}, sim),
            "AB: names have at least 4 characters; the usage: vortelan /?\r\n");
}

// Every cause has its text: a line is never left empty for want of one.
TEST(Reason, EveryCauseHasItsText) {
  for (auto why = static_cast<uint16_t>(Why::kTerminated);
       why <= static_cast<uint16_t>(Why::kUtf16NoMark); ++why) {
    EXPECT_NE(reason_line({static_cast<Why>(why), "A.TXT", "A.BAK"}), "") << why;
  }
}

}  // namespace
}  // namespace vt
