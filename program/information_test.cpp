/*
 * Checks which command lines ask for information and what the texts look like, for both hosts in
 * one run by passing the host flag explicitly. The tests call information_asked and
 * information_text directly and leave out give_information, which would end the test process.
 */
#include "program/information.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vt {
namespace {

// Puts the program's name in front, as main would receive it, so an empty list becomes argc 1 and
// {"--help"} becomes argc 2. The vector is taken by value, so the insertion leaves the caller's
// case unchanged.
Information asked(std::vector<const char*> args, bool windows) {
  args.insert(args.begin(), "vortelan");
  return information_asked(static_cast<int>(args.size()), args.data(), windows);
}

TEST(InformationTest, OnlyTheWordAloneAsks) {
  struct Case {
    std::vector<const char*> args;
    Information posix;
    Information windows;
  };
  // An empty second argument still counts: {"--version", ""} gives argc 3 and so kNone.
  const Case cases[] = {
      {{"--help"}, Information::kUsage, Information::kUsage},
      {{"--version"}, Information::kVersion, Information::kVersion},
      {{"/?"}, Information::kNone, Information::kUsage},
      // Names, as every other command line.
      {{}, Information::kNone, Information::kNone},
      {{"--helpx"}, Information::kNone, Information::kNone},
      {{"--HELP"}, Information::kNone, Information::kNone},
      {{"-h"}, Information::kNone, Information::kNone},
      {{" --help"}, Information::kNone, Information::kNone},
      {{"--help", "DATA.TXT"}, Information::kNone, Information::kNone},
      {{"--", "--help"}, Information::kNone, Information::kNone},
      {{"--version", ""}, Information::kNone, Information::kNone},
      {{"/?", "/?"}, Information::kNone, Information::kNone},
      {{".\\--help"}, Information::kNone, Information::kNone},
  };
  // The joined arguments go into the trace, so a failure shows which case it came from.
  for (const Case& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(" ") + a;
    SCOPED_TRACE(line);
    EXPECT_EQ(asked(c.args, false), c.posix);
    EXPECT_EQ(asked(c.args, true), c.windows);
  }
}

TEST(InformationTest, TextsFitAConsoleLine) {
  for (bool windows : {false, true}) {
    for (Information which : {Information::kUsage, Information::kVersion}) {
      const std::string text = information_text(which, windows);
      // ASSERT leaves the test here on an empty text, because back() on an empty string is
      // undefined.
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(text.back(), '\n');
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        // getline drops the '\n', so the limit is 79 visible characters.
        EXPECT_LT(line.size(), 80u) << line;
      }
    }
  }
  // Each host names its own help word and manual.
  EXPECT_NE(information_text(Information::kUsage, true).find("/?"), std::string::npos);
  // Searches the whole text, so a Windows usage line or option table slipping into the other
  // host's help fails here.
  EXPECT_EQ(information_text(Information::kUsage, false).find("/?"), std::string::npos);
  EXPECT_NE(information_text(Information::kUsage, false).find("man vortelan"), std::string::npos);
}

}  // namespace
}  // namespace vt
