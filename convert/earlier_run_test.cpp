/*
 * Checks how bytes found in an input are classed against its backup, and how a converted file is
 * told by its first line. Each input case is written to a simulated DOS beside a backup, read
 * through a handle the runtime holds, and compared with the expected class. The same step checks
 * that the look leaves no handle open and the backup unchanged. The first-line cases need no files
 * and pass their bytes straight in.
 */
#include "convert/earlier_run.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/dos_sim.h"
#include "runtime/run_files.h"
#include "runtime/runtime.h"

namespace vt {
namespace {

// The blank line and the outer blanks are there to be dropped by the conversion, so offsets in the
// data and in its list drift apart.
const std::string kData = "1.0 2.0 3.0\r\n\r\n   4.0 5.0 6.0  \r\n7 8 9\r\n";
// What kData converts to, byte for byte: 49 bytes against 40, so a list tail still shows past data
// put back whole.
const std::string kList = "'((1.0 2.0 3.0)\r\n  (4.0 5.0 6.0)\r\n  (7 8 9)\r\n )\r\n";

std::string nul(size_t n) {
  return std::string(n, '\0');
}

// Builds a fresh simulated machine for each call, so no case sees files or handles of the one
// before.
InputLeft left_by(const std::string& input, const std::string& backup = kData) {
  SimDos sim;
  sim.set_stdout_console(false);
  sim.add_file("C:\\DATA.TXT", input);
  sim.add_file("C:\\DATA.BAK", backup);
  Runtime rt(sim, sim.version(), ConsoleFlags{true, true}, kDefaultStringSpace);
  RunFiles files;
  // Only the input and the backup are named and resolved; the rest of `files` keeps its defaults.
  for (RunFile* file : {&files.input, &files.backup}) {
    file->name = file == &files.input ? "DATA.TXT" : "DATA.BAK";
    file->absolute = absolute_name(sim, file->name);
  }
  // The input through the handle the run holds, as the looks read it.
  rt.handover.hold_input(sim.open("C:\\DATA.TXT", kAccessReadWrite).value);
  InputLeft left = input_left(rt, files);
  // The held handle is taken back and closed first, so that a handle still open below is one the
  // look left behind.
  sim.close(*rt.handover.take_input());
  EXPECT_TRUE(sim.open_handles().empty());
  EXPECT_EQ(sim.file("C:\\DATA.BAK"), backup);
  return left;
}

// What a cut, a put-back cut short and a power cut leave, against data.
TEST(EarlierRun, WhatTheInputHoldsAgainstTheBackupAndItsList) {
  // Pieces are spliced at their own offsets: 10 data bytes, 6 NUL bytes, then the list from 16.
  // "Zeros, then data" shifts the data by two bytes, so it matches neither text.
  struct Case {
    const char* what;
    std::string input;
    InputLeft left;
  } cases[] = {
      {"empty", "", InputLeft::kNothing},
      {"zeros", nul(300), InputLeft::kNothing},
      {"the list's first bytes", kList.substr(0, 2), InputLeft::kBackupThenList},
      {"a line and a bit", kList.substr(0, 20), InputLeft::kBackupThenList},
      {"the whole list", kList, InputLeft::kBackupThenList},
      {"the list, then zeros", kList + nul(9), InputLeft::kBackupThenList},
      {"a zero page inside the list", kList.substr(0, 5) + nul(20) + kList.substr(25),
       InputLeft::kBackupThenList},
      {"put back in part", kData.substr(0, 10) + kList.substr(10, 30), InputLeft::kBackupThenList},
      {"put back whole, not cut", kData + kList.substr(kData.size()), InputLeft::kBackupThenList},
      {"put back with zeros", kData.substr(0, 10) + nul(6) + kList.substr(16),
       InputLeft::kBackupThenList},
      {"the data", kData, InputLeft::kBackupStart},
      {"the data's start", kData.substr(0, 15), InputLeft::kBackupStart},
      {"other data", "9 9 9\r\n", InputLeft::kOther},
      {"the list, edited", kList.substr(0, 20) + "x" + kList.substr(21), InputLeft::kOther},
      {"the list, and more", kList + "1 2\r\n", InputLeft::kOther},
      {"the data, and more", kData + "1 2\r\n", InputLeft::kOther},
      {"zeros, then data", nul(2) + kData, InputLeft::kOther},
      {"put back in part, then other bytes", kData.substr(0, 10) + "xyz", InputLeft::kOther},
  };
  for (const Case& c : cases) EXPECT_EQ(left_by(c.input), c.left) << c.what;
}

// The list ends at a line the conversion refuses: a run wrote nothing of it.
TEST(EarlierRun, AListThatStopsAtALineTooLongEndsThere) {
  // The second line is too long to convert, so the list is just the 9 bytes of its first line, and
  // the "  (9" added below is foreign.
  const std::string backup = "1 2\r\n" + std::string(40000, '9') + "\r\n";
  EXPECT_EQ(left_by("'((1 2)\r\n", backup), InputLeft::kBackupThenList);
  EXPECT_EQ(left_by("'((1 2)\r\n  (9", backup), InputLeft::kOther);
  // A file of LF ends is one line, too long: a new file with CR LF ends
  // beside its backup is data.
  EXPECT_EQ(left_by("1 2\r\n3 4\r\n", "1 2\n3 4\n" + std::string(40000, '5')), InputLeft::kOther);
}

TEST(EarlierRun, AConvertedFileByItsFirstLine) {
  struct Case {
    std::string first;
    bool converted;
  } cases[] = {
      {kList, true},
      {"'((", true},
      {"  '((1 2)  \r\n", true},
      {"\xEF\xBB\xBF'((1 2)\r\n", true},
      {nul(4) + "'((1 2)\n", true},
      {" )\r\n", true},
      {")", true},
      {"'(1 2)\r\n", false},
      {"1 2 3\r\n'((1 2)\r\n", false},
      {") x\r\n", false},
      {"", false},
      {"'(", false},
  };
  for (const Case& c : cases) EXPECT_EQ(begins_as_a_list(c.first), c.converted) << c.first;
}

}  // namespace
}  // namespace vt
