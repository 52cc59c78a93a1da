/*
 * Runs one table of names through both functions, so that each row shows where the shells part: a
 * slash is plain only to the POSIX rule, a backslash only to the Windows one.
 */
#include "platform/shell_words.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(ShellWords, QuoteOnlyWhatTheShellWouldRead) {
  struct Case {
    const char* name;
    const char* posix;
    const char* windows;
  };
  const Case cases[] = {
      {"POINTS.TXT", "POINTS.TXT", "POINTS.TXT"},
      {"sub/pts.txt", "sub/pts.txt", "\"sub/pts.txt\""},
      {"SUB\\PTS.TXT", "'SUB\\PTS.TXT'", "SUB\\PTS.TXT"},
      {"my points.txt", "'my points.txt'", "\"my points.txt\""},
      {"it's.txt", "'it'\\''s.txt'", "\"it's.txt\""},
      {"A&B.TXT", "'A&B.TXT'", "\"A&B.TXT\""},
      {"-h", "./-h", "-h"},
      {"", "''", "\"\""},
  };
  for (const Case& c : cases) {
    // The name is printed on a mismatch, to tell which row failed.
    EXPECT_EQ(posix_shell_word(c.name), c.posix) << c.name;
    EXPECT_EQ(windows_shell_word(c.name), c.windows) << c.name;
  }
}

}  // namespace
}  // namespace vt
