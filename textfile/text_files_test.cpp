/*
 * Drives TextFiles against a simulated DOS and checks the error codes raised, the file contents
 * and the DOS calls made. Most cases follow one pattern: put files into the simulator, inject a
 * fault on a numbered call of one kind, run open, select, read, print or close, and then look at
 * what is still open and which calls were logged. The injected index counts calls of that kind
 * from zero across the files of the simulator, so it depends on the calls that come before it. The
 * cases run from open through end-of-file test, line read and block writes to close, including
 * errors that strike in the middle of a step.
 */
#include "textfile/text_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/reason.h"
#include "platform/sim/dos_sim.h"

namespace vt {
namespace {

using namespace std::literals;

constexpr uint16_t kNone = 0;

// The error a step raises, or 0.
uint16_t error_of(const std::function<void()>& step) {
  try {
    // Only Error is caught, so an exception of another type passes through and fails the test
    // instead of looking like a code.
    step();
  } catch (const Error& e) {
    return e.code;
  }
  return kNone;
}

// With the default `extended`, the refusal carries no finer cause, so the code under test has only
// `code` to choose an error by.
Fault dos_error(uint16_t code, uint8_t extended = kExtNone) {
  Fault f;
  f.kind = Fault::Kind::kDosError;
  f.dos_error = code;
  f.extended = extended;
  return f;
}

// `count` is the number of bytes the disk still takes, not the number missing: short_write(100) on
// a 512-byte block leaves 100 bytes in the file.
Fault short_write(uint16_t count) {
  Fault f;
  f.kind = Fault::Kind::kShortWrite;
  f.short_count = count;
  return f;
}

// What becomes of this fault depends on the critical vector. The tests that inject it install one
// that throws an Error, which then unwinds through the DOS call.
Fault critical(uint8_t code) {
  Fault f;
  f.kind = Fault::Kind::kCritical;
  f.critical.code = code;
  return f;
}

// The numbers that are open, found as the per-line steps find a file.
std::vector<int> open_numbers(const TextFiles& files) {
  std::vector<int> numbers;
  // The numbers 1 to 255 are the whole range a file can have; record() gives null outside its
  // table.
  for (int number = 1; number < 256; ++number) {
    if (files.record(number) != nullptr) numbers.push_back(number);
  }
  return numbers;
}

// Whether a print would reach a file: with none selected it raises 52. An
// empty item stores nothing, so asking changes no byte of the file.
bool output_selected(TextFiles& files) {
  // print leaves the selection in place, since only end_print and line_read drop one, so asking
  // does not disturb a statement under way.
  return error_of([&] { files.print(""); }) != kErrBadFileNumber;
}

// The counts are those asked for, in call order, over all handles. A short or refused write is
// therefore listed with its full count, and a 0 is the DOS write of no bytes that cuts a file at
// its position.
std::vector<size_t> write_counts(const SimDos& sim) {
  std::vector<size_t> counts;
  for (const Call& c : sim.calls_of(Op::kWrite)) counts.push_back(c.count);
  return counts;
}

class TextFilesTest : public ::testing::Test {
 protected:
  // Relative names resolve against this directory, so "IN.TXT" is the simulator's
  // "\\WORK\\IN.TXT".
  TextFilesTest() { sim.set_cwd("WORK"); }

  // Every line of a file that holds `bytes`, read as the conversion loop reads.
  std::vector<std::string> read_lines(std::string_view bytes) {
    sim.add_file("\\WORK\\IN.TXT", bytes);
    files.open("IN.TXT", 1, kNoRecordLength, kModeInput);
    std::vector<std::string> lines;
    Text line(strings);
    while (files.eof(1) == 0) {
      // Selected anew for each line, as line_read drops the selection when it ends.
      files.select_input(1);
      files.line_read(line);
      lines.emplace_back(line.view());
    }
    files.close({1});
    return lines;
  }

  // One whole print statement; the three calls belong together because end_print drops the
  // selection.
  void print_line(int number, std::string_view bytes) {
    files.select_output(number);
    files.print(bytes);
    files.end_print();
  }

  // `files` holds references to the two members above it, so it has to stay last: members are
  // destroyed in reverse order, and its destructor runs while both still exist.
  SimDos sim;
  StringSpace strings{64 * 1024};
  TextFiles files{sim, strings, DosVersion{5, 0}};
};

// ---- Open ---------------------------------------------------------------------

TEST_F(TextFilesTest, OpenArgumentsAreCheckedInOrderBeforeAnyOpen) {
  sim.add_file("\\WORK\\A.TXT", "a");
  // Number 1 is taken on purpose, so that the case "B.TXT" with number 1 gives 55.
  files.open("A.TXT", 1, kNoRecordLength, kModeInput);
  struct Case {
    const char* name;
    int number;
    int record_length;
    uint16_t expected;
  };
  // "A?.TXT" with number 0 has two faults and must give 64, not 52, which shows that the name is
  // checked before the number. "..\\..\\X" climbs above the root from \WORK and counts as a bad
  // name too.
  const Case cases[] = {
      {"", 2, -1, 52},       {"*.TXT", 2, -1, 64}, {"A?.TXT", 0, -1, 64},  {"..\\..\\X", 2, -1, 64},
      {"D:X", 2, -1, 68},    {"B.TXT", 0, -1, 52}, {"B.TXT", 256, -1, 52}, {"B.TXT", 1, -1, 55},
      {"B.TXT", 2, 0, 5},    {"B.TXT", 2, -2, 5},  {"PIPE:", 2, -1, 68},   {"COM1:", 2, -1, 68},
      {"LPT2:x", 2, -1, 68}, {"KYBD:", 2, -1, 54},  // the keyboard only reads
  };
  // The open of A.TXT is already in the log, so the check below compares with this count and not
  // with zero.
  size_t opens = sim.calls_of(Op::kOpen).size();
  for (const auto& c : cases) {
    for (int mode : {kModeInput, kModeOutput}) {
      // Opening the keyboard for input is no error, so that pair would not fit the table.
      if (std::string_view(c.name) == "KYBD:" && mode == kModeInput) continue;
      EXPECT_EQ(error_of([&] { files.open(c.name, c.number, c.record_length, mode); }), c.expected)
          << c.name << " number " << c.number << " mode " << mode;
    }
  }
  EXPECT_EQ(sim.calls_of(Op::kOpen).size(), opens);
  EXPECT_TRUE(sim.calls_of(Op::kCreate).empty());
  EXPECT_EQ(open_numbers(files), std::vector<int>{1});
}

// One refused open. `op` and `nth` pick the DOS call that fails, `dos_code` and `extended` are
// what DOS answers, and `expected` is the error that must come out of open.
struct OpenFailure {
  int mode;
  bool exists;
  Op op;
  size_t nth;  // which call of `op` fails
  uint16_t dos_code;
  uint8_t extended;
  uint8_t dos_major;
  uint16_t expected;
};

TEST(TextFilesOpen, DosRefusalsByCodeVersionAndExtendedError) {
  // The same refusal maps differently by version: code 5 with a sharing violation gives 70 on DOS
  // 5 but 75 on DOS 2, where the extended error cannot be asked. For a file that is not there the
  // calls are open 0, create 0, close 0 and open 1, so a failing second open has index 1. Index 9
  // is never reached, which leaves the plain "not found" answer to act.
  const OpenFailure cases[] = {
      // Reading.
      {kModeInput, true, Op::kOpen, 0, 3, 0, 5, 76},
      {kModeInput, true, Op::kOpen, 0, 5, kExtSharingViolation, 5, 70},
      {kModeInput, true, Op::kOpen, 0, 5, kExtLockViolation, 3, 70},
      {kModeInput, true, Op::kOpen, 0, 5, kExtNone, 5, 75},
      {kModeInput, true, Op::kOpen, 0, 5, kExtSharingViolation, 2, 75},
      {kModeInput, true, Op::kOpen, 0, 4, 0, 5, 53},
      {kModeInput, false, Op::kOpen, 9, 0, 0, 5, 53},  // the file is not there
      // A name that matches two host entries by letter case: no one file.
      {kModeInput, true, Op::kOpen, 0, kDosBadName, 0, 5, 64},
      {kModeOutput, true, Op::kOpen, 0, kDosBadName, 0, 5, 64},
      {kModeOutput, false, Op::kCreate, 0, kDosBadName, 0, 5, 64},
      // Writing: the first open.
      {kModeOutput, true, Op::kOpen, 0, 3, 0, 5, 76},
      {kModeOutput, true, Op::kOpen, 0, 5, kExtLockViolation, 5, 70},
      {kModeOutput, true, Op::kOpen, 0, 5, kExtSharingViolation, 2, 75},
      {kModeOutput, true, Op::kOpen, 0, 5, kExtNone, 5, 75},
      {kModeOutput, true, Op::kOpen, 0, 4, 0, 5, 67},
      {kModeOutput, true, Op::kOpen, 0, 1, 0, 5, 67},
      // Writing: the create of a file that is not there.
      {kModeOutput, false, Op::kCreate, 0, 5, kExtNone, 2, 67},
      {kModeOutput, false, Op::kCreate, 0, 5, kExtCannotMake, 5, 67},
      {kModeOutput, false, Op::kCreate, 0, 5, kExtNone, 5, 75},
      {kModeOutput, false, Op::kCreate, 0, 5, kExtSharingViolation, 5, 75},
      {kModeOutput, false, Op::kCreate, 0, 2, 0, 5, 53},
      {kModeOutput, false, Op::kCreate, 0, 4, 0, 5, 67},
      {kModeOutput, false, Op::kCreate, 0, 3, 0, 5, 67},
      // The close of the created handle, whatever the code.
      {kModeOutput, false, Op::kClose, 0, 6, kExtSharingViolation, 5, 70},
      {kModeOutput, false, Op::kClose, 0, 6, kExtNone, 5, 75},
      {kModeOutput, false, Op::kClose, 0, 6, kExtLockViolation, 2, 75},
      // The second open.
      {kModeOutput, false, Op::kOpen, 1, 5, kExtLockViolation, 5, 70},
      {kModeOutput, false, Op::kOpen, 1, 5, kExtNone, 5, 75},
      {kModeOutput, false, Op::kOpen, 1, 2, 0, 5, 53},
      {kModeOutput, false, Op::kOpen, 1, 3, 0, 5, 67},
  };
  for (const auto& c : cases) {
    SimDos sim;
    // The simulator and the TextFiles below must be given the same version, as each is told it
    // separately.
    sim.set_version(c.dos_major, 0);
    // This simulator has no directory set, so "F.TXT" is looked up in the root.
    if (c.exists) sim.add_file("\\F.TXT", "old");
    sim.inject_on(c.op, c.nth, dos_error(c.dos_code, c.extended));
    StringSpace strings(1024);
    TextFiles files(sim, strings, DosVersion{c.dos_major, 0});
    std::string what = "mode " + std::to_string(c.mode) + " " + op_name(c.op) + " #" +
                       std::to_string(c.nth) + " code " + std::to_string(c.dos_code) + " ext " +
                       std::to_string(c.extended) + " DOS " + std::to_string(c.dos_major);
    EXPECT_EQ(error_of([&] { files.open("F.TXT", 1, kNoRecordLength, c.mode); }), c.expected)
        << what;
    EXPECT_TRUE(open_numbers(files).empty()) << what;
    // Function 59h exists from DOS 3.0 on, so the call itself must not be made on an older
    // version, whatever it would answer.
    if (c.dos_major < 3) {
      EXPECT_TRUE(sim.calls_of(Op::kExtendedError).empty()) << what;
    }
    // A refused open must leave the old contents alone, also when it was an open for writing.
    if (c.exists) {
      EXPECT_EQ(sim.file("\\F.TXT"), "old") << what;
    }
  }
}

TEST_F(TextFilesTest, OpenForWritingCreatesThroughCloseAndSecondOpen) {
  files.open("new.txt", 2, kNoRecordLength, kModeOutput);
  std::vector<Op> ops;
  for (const Call& c : sim.calls()) {
    if (c.op == Op::kOpen || c.op == Op::kCreate || c.op == Op::kClose) ops.push_back(c.op);
  }
  // The first open finds no file, the create makes it, and its handle is closed at once so that
  // the file can be opened again for writing.
  EXPECT_EQ(ops, (std::vector<Op>{Op::kOpen, Op::kCreate, Op::kClose, Op::kOpen}));
  ASSERT_EQ(sim.calls_of(Op::kCreate).size(), 1u);
  EXPECT_EQ(sim.calls_of(Op::kCreate)[0].count, 0u) << "normal attributes";
  // The created name as the user spelt it.
  EXPECT_EQ(sim.list("\\WORK"), std::vector<std::string>{"new.txt"});
  // For an open, the logged `count` is the access mode; for the create above it is the attributes.
  EXPECT_EQ(sim.calls_of(Op::kOpen)[1].count, size_t{kAccessWrite});
}

TEST_F(TextFilesTest, RecordLengthIsTheBufferLength) {
  sim.add_file("\\WORK\\A.TXT", std::string(250, 'a'));
  files.open("A.TXT", 1, 100, kModeInput);
  Text line(strings);
  files.select_input(1);
  files.line_read(line);
  EXPECT_EQ(line.size(), 250u);
  std::vector<size_t> reads;
  for (const Call& c : sim.calls_of(Op::kRead)) reads.push_back(c.count);
  // 250 bytes arrive as 100, 100 and 50. The line has no line end, so a fourth read, which returns
  // nothing, is needed to learn that it is complete.
  EXPECT_EQ(reads, (std::vector<size_t>{100, 100, 100, 100}));
}

// ---- Same file ----------------------------------------------------------------

TEST_F(TextFilesTest, SameFileForWritingIsRefusedBeforeAnyDosCall) {
  sim.add_file("\\WORK\\DATA.BAK", "keep me\r\n");
  sim.add_file("\\WORK\\DATA.TXT", "and me\r\n");
  // The link gives one file two unrelated paths, so a comparison of names alone would miss the
  // conflict.
  sim.add_link("\\OTHER\\LINK.TXT", "\\WORK\\DATA.TXT");
  files.open("data.bak", 1, kNoRecordLength, kModeInput);
  // Number 2 stays free, so the 55 below can only come from the file and not from a number in use.
  files.open("DATA.TXT", 3, kNoRecordLength, kModeInput);
  const char* names[] = {
      "DATA.BAK",            // the same name
      "c:\\work\\Data.Bak",  // spelt otherwise
      "..\\WORK\\DATA.BAK",
      "\\OTHER\\LINK.TXT",  // another name for an open file
  };
  for (const char* name : names) {
    size_t calls = sim.call_count();
    EXPECT_EQ(error_of([&] { files.open(name, 2, kNoRecordLength, kModeOutput); }), 55) << name;
    // Only the questions that establish a file's identity may appear. An open or create in this
    // range would mean the refusal came too late.
    for (size_t i = calls; i < sim.call_count(); ++i) {
      Op op = sim.calls()[i].op;
      EXPECT_TRUE(op == Op::kCurrentDrive || op == Op::kCurrentDirectory ||
                  op == Op::kPathIdentity || op == Op::kHandleIdentity)
          << name << ": " << op_name(op);
    }
  }
  files.close_all();
  EXPECT_EQ(sim.file("\\WORK\\DATA.BAK"), "keep me\r\n");
  EXPECT_EQ(sim.file("\\WORK\\DATA.TXT"), "and me\r\n");
  // Reading a file twice is no conflict.
  files.open("DATA.TXT", 1, kNoRecordLength, kModeInput);
  files.open("\\OTHER\\LINK.TXT", 2, kNoRecordLength, kModeInput);
  EXPECT_EQ(open_numbers(files), (std::vector<int>{1, 2}));
}

// ---- End-of-file test and select -----------------------------------------------

TEST_F(TextFilesTest, EofAndSelectErrors) {
  sim.add_file("\\WORK\\IN.TXT", "x");
  files.open("IN.TXT", 1, kNoRecordLength, kModeInput);
  files.open("OUT.TXT", 2, kNoRecordLength, kModeOutput);
  EXPECT_EQ(error_of([&] { files.eof(3); }), 52);
  // A file of the wrong mode gives 54 from eof and from select_output, but 62 from select_input.
  EXPECT_EQ(error_of([&] { files.eof(2); }), 54);
  EXPECT_EQ(error_of([&] { files.select_input(0); }), 52);
  EXPECT_EQ(error_of([&] { files.select_input(3); }), 52);
  EXPECT_EQ(error_of([&] { files.select_input(2); }), 62);
  EXPECT_EQ(error_of([&] { files.select_output(256); }), 52);
  EXPECT_EQ(error_of([&] { files.select_output(1); }), 54);
  EXPECT_FALSE(output_selected(files));
}

TEST_F(TextFilesTest, EofReadsAheadOneByteForTheNextLineRead) {
  sim.add_file("\\WORK\\IN.TXT", "abc\r\n");
  files.open("IN.TXT", 1, kNoRecordLength, kModeInput);
  EXPECT_EQ(files.eof(1), 0);
  // Asking twice must give the same answer, since the byte read ahead stays in place until
  // line_read takes it.
  EXPECT_EQ(files.eof(1), 0);
  Text line(strings);
  files.select_input(1);
  files.line_read(line);
  EXPECT_EQ(line.view(), "abc");
  EXPECT_EQ(files.eof(1), -1);
  EXPECT_EQ(files.eof(1), -1);
  // One read for the data and one that finds the end, and no more.
  EXPECT_EQ(sim.calls_of(Op::kRead).size(), 2u);
  line.assign("kept");
  files.select_input(1);
  // A read past the end raises before `line` is touched, so the variable keeps its old value.
  EXPECT_EQ(error_of([&] { files.line_read(line); }), 62);
  EXPECT_EQ(line.view(), "kept");
}

// ---- Line read ------------------------------------------------------------------

TEST_F(TextFilesTest, LineRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  std::string a511(511, 'a');
  std::string b600(600, 'b');
  // Zero bytes are dropped from a line but still count as data: after "a\0b\0\r\n" the final zero
  // makes eof say 0, and the read then gives an empty line. 1Ah ends the data wherever it stands,
  // even between CR and LF. With 511 bytes before it, the CR is the last byte of a 512-byte buffer
  // and the LF the first of the next; with 510 both just fit. The 254 and 255 byte lines with
  // their ends make 513 bytes, so again only the last LF falls into the second buffer.
  const Case cases[] = {
      {"", {}},
      {"ab\r\ncd\r\n", {"ab", "cd"}},
      {"ab\rcd", {"ab", "cd"}},
      {"ab\r\r\ncd", {"ab", "", "cd"}},
      {"\r\n", {""}},
      {"a\0b\0\r\n\0"s, {"ab", ""}},
      {"a\0\rb"s, {"a", "b"}},
      {"\x1a"
       "abc\r\n",
       {}},
      {"ab\r\ncd\x1a"
       "ef\r\n",
       {"ab", "cd"}},
      {"ab\r\x1a\n", {"ab"}},
      {"last line", {"last line"}},
      {b600 + "\r\nx", {b600, "x"}},
      // Across the 512-byte buffer.
      {a511 + "\r\nx", {a511, "x"}},
      {std::string(512, 'a') + "\x1a"
                               "b",
       {std::string(512, 'a')}},
      {a511 + "\r" + "\x1a", {a511}},
      // Lines taken whole from the buffer, and those that are not.
      {"a\tb\r\n\xff\x80\r\nc\r\n", {"a\tb", "\xff\x80", "c"}},
      {std::string(254, 'p') + "\r\n" + std::string(255, 'q') + "\r\n",
       {std::string(254, 'p'), std::string(255, 'q')}},
      {std::string(510, 'a') + "\r\nx", {std::string(510, 'a'), "x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_lines(c.bytes), c.lines) << testing::PrintToString(c.bytes.substr(0, 40));
  }
}

// A disk file's line never holds a line feed: the read refuses it with 5,
// naming the line as an editor numbers it (CR LF, CR and LF each end one),
// before the line's length could refuse it.
TEST_F(TextFilesTest, LineFeedAloneIsRefusedWithItsLine) {
  strings.set_capacity(256 * 1024);
  std::string many;
  // Each line takes 7 bytes, and 3072 is 438 * 7 + 6, so the sixth 512-byte buffer ends between a
  // CR and its LF. The line count must not go wrong over that split or over the other refills.
  for (int i = 0; i < 2000; ++i) many += "1 2 3\r\n";
  struct Case {
    std::string bytes;
    int64_t line;
  };
  const Case cases[] = {
      {"a\nb\nc\n", 1},
      {"a\nb\r\nc", 1},
      {"a\n\rb\r\n", 1},
      {"ab\r\ncd\r\n\nx\r\n", 3},
      {"a\rb\rc\nd", 3},
      {"ab\r\0\ncd"s, 2},  // the CR ended its line: the LF is the next one's
      {std::string(511, 'a') + "\n\rx\r\n", 1},
      {many + "x\ny\r\n", 2001},
      // Unix line ends past the longest line: the first LF is refused.
      {"first\r\n" + std::string(300, 'x') + "\n" + std::string(40000, 'y') + "\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 20)));
    // The refused read of the case before left number 1 open.
    files.close_all();
    try {
      read_lines(c.bytes);
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      EXPECT_EQ(e.code, kErrIllegalFunction);
      const Reason* reason = reason_of(e);
      // Stops here on null, since the checks below dereference the reason.
      ASSERT_NE(reason, nullptr);
      EXPECT_EQ(reason->why, Why::kLineFeed);
      EXPECT_EQ(reason->number, c.line);
      EXPECT_EQ(reason->file, "C:\\WORK\\IN.TXT");
    }
  }
}

TEST_F(TextFilesTest, LongestLineIs32766Bytes) {
  // With this much room a line of 32767 bytes would fit, so the error 5 below comes from the
  // length limit and not from string space, which would give 14.
  strings.set_capacity(256 * 1024);
  EXPECT_EQ(read_lines(std::string(32766, 'x') + "\r\n").at(0).size(), 32766u);
  size_t used = strings.used();
  // The Text inside read_lines is destroyed as the error unwinds, so anything still in use
  // afterwards would be a leaked piece.
  EXPECT_EQ(error_of([&] { read_lines(std::string(32767, 'x') + "\r\n"); }), 5);
  EXPECT_EQ(strings.used(), used) << "the gathered pieces give their room back";
}

TEST_F(TextFilesTest, LineTooLongForStringSpace) {
  strings.set_capacity(1000);
  // Exactly the whole capacity still fits; one byte more gives 14.
  EXPECT_EQ(read_lines(std::string(1000, 'x')).at(0).size(), 1000u);
  files.close_all();
  EXPECT_EQ(error_of([&] { read_lines(std::string(1001, 'x')); }), 14);
  EXPECT_EQ(strings.used(), 0u);
  // Needed after the failed read: with number 1 still open, the next open would raise 55 and hide
  // the 14.
  files.close_all();
  strings.set_capacity(10);
  // This line lies complete in the first buffer with its CR LF, unlike the 1001 bytes above, which
  // need a refill.
  EXPECT_EQ(error_of([&] { read_lines("0123456789a\r\n"); }), 14);
  EXPECT_EQ(strings.used(), 0u);
}

TEST_F(TextFilesTest, RefusedReadAndCriticalErrorDuringRead) {
  sim.add_file("\\WORK\\IN.TXT", "abc");
  files.open("IN.TXT", 1, kNoRecordLength, kModeInput);
  sim.inject_on(Op::kRead, 0, dos_error(kDosAccessDenied, kExtLockViolation));
  EXPECT_EQ(error_of([&] { files.eof(1); }), 70);
  // A refused call counts as well, so the fault for the next attempt goes on index 1 and the one
  // after it on index 2.
  sim.inject_on(Op::kRead, 1, dos_error(kDosAccessDenied));
  EXPECT_EQ(error_of([&] { files.eof(1); }), 75);
  Vectors v;
  v.critical = [](const CriticalError&) -> CriticalAction { throw Error{kErrDiskNotReady, {}}; };
  sim.set_vectors(v);
  sim.inject_on(Op::kRead, 2, critical(kCritNotReady));
  EXPECT_EQ(error_of([&] { files.eof(1); }), 71);
  // Nothing was lost: the next read starts from the beginning.
  Text line(strings);
  // The fourth read is the first that succeeds. It must start at the first byte, as none of the
  // failures may move the position or mark the end.
  files.select_input(1);
  files.line_read(line);
  EXPECT_EQ(line.view(), "abc");
}

// ---- Writing, flush and truncation ---------------------------------------------

TEST_F(TextFilesTest, PrintWritesBytesAndCrLf) {
  files.open("OUT.TXT", 2, kNoRecordLength, kModeOutput);
  print_line(2, "abc");
  EXPECT_FALSE(output_selected(files)) << "the selection lasts one statement";
  print_line(2, "");
  files.select_output(2);
  // On a disk file 1Ah and zero bytes are stored like others, and two items of one statement
  // follow each other with nothing between them.
  files.print("x\x1a");
  files.print("y\0"sv);
  files.end_print();
  files.close({2});
  EXPECT_EQ(sim.file("\\WORK\\OUT.TXT"), "abc\r\n\r\nx\x1ay\0\r\n"s);
}

// One call for the item and the line end: the same bytes and block writes.
TEST_F(TextFilesTest, PrintLineIsPrintThenEndPrint) {
  files.open("A.TXT", 1, kNoRecordLength, kModeOutput);
  files.open("B.TXT", 2, kNoRecordLength, kModeOutput);
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    // The lengths run through 0 to 60 in mixed order, so the buffer fills at varying places:
    // inside an item as well as around the CR LF.
    std::string line(static_cast<size_t>(i * 7 % 61), static_cast<char>('a' + i % 26));
    print_line(1, line);
    files.select_output(2);
    files.print_line(line);
    EXPECT_FALSE(output_selected(files));
    expected += line + "\r\n";
  }
  files.close({1, 2});
  EXPECT_EQ(sim.file("\\WORK\\A.TXT"), expected);
  EXPECT_EQ(sim.file("\\WORK\\B.TXT"), expected);
  std::map<uint16_t, std::vector<size_t>> counts;  // by handle
  for (const Call& c : sim.calls_of(Op::kWrite)) counts[c.handle].push_back(c.count);
  ASSERT_EQ(counts.size(), 2u);
  // Equal contents alone would not show where blocks were cut; the counts for each handle do.
  EXPECT_EQ(counts.begin()->second, counts.rbegin()->second);
  EXPECT_EQ(error_of([&] { files.print_line("x"); }), 52);
}

TEST(TextFilesWrite, TruncationAndBlockWrites) {
  struct Case {
    size_t bytes;
    std::vector<size_t> writes;
  };
  // The leading 0 is the truncating write that precedes the first data. A file of exactly 512
  // bytes goes out as one full block at close, with no empty write after it.
  const Case cases[] = {
      {0, {0}},
      {512, {0, 512}},
      {1000, {0, 512, 488}},
      {1024, {0, 512, 512}},
      {1025, {0, 512, 512, 1}},
  };
  for (const auto& c : cases) {
    SimDos sim;
    sim.add_file("\\OUT.TXT", "old contents");
    StringSpace strings;
    TextFiles files(sim, strings, DosVersion{5, 0});
    files.open("OUT.TXT", 2, kNoRecordLength, kModeOutput);
    std::string data;
    for (size_t i = 0; i < c.bytes; ++i) data.push_back(static_cast<char>('A' + i % 26));
    // In statements of up to 100 bytes, so blocks fill across them.
    for (size_t at = 0; at < data.size(); at += 100) {
      files.select_output(2);
      files.print(std::string_view(data).substr(at, 100));
      // After this statement at + 100 bytes have been printed; up to 512 of them fit the buffer.
      if (at + 100 <= 512) {
        EXPECT_TRUE(write_counts(sim).empty()) << "nothing before a block";
      }
    }
    // Whole blocks go out when the byte after them arrives.
    size_t sent = c.bytes > 512 ? (c.bytes - 1) / 512 * 512 : 0;
    EXPECT_EQ(sim.file("\\OUT.TXT"), sent > 0 ? data.substr(0, sent) : "old contents") << c.bytes;
    files.close({2});
    EXPECT_EQ(write_counts(sim), c.writes) << c.bytes;
    EXPECT_EQ(sim.file("\\OUT.TXT"), data) << c.bytes;
    EXPECT_TRUE(sim.open_handles().empty());
  }
}

TEST_F(TextFilesTest, DiskFullKeepsTheWrittenBytesAndReleasesTheFile) {
  files.open("OUT.TXT", 2, kNoRecordLength, kModeOutput);
  files.open("OTHER.TXT", 3, kNoRecordLength, kModeOutput);
  // Write 0 is the truncation, made just before this block.
  sim.inject_on(Op::kWrite, 1, short_write(100));  // the first block
  std::string data(600, 'd');
  files.select_output(2);
  EXPECT_EQ(error_of([&] { files.print(data); }), 61);
  EXPECT_EQ(sim.file("\\WORK\\OUT.TXT"), std::string(100, 'd'));
  EXPECT_EQ(open_numbers(files), std::vector<int>{3});
  EXPECT_FALSE(output_selected(files));
  // The handle left is that of OTHER.TXT, which a full disk on another file must not touch.
  EXPECT_EQ(sim.open_handles().size(), 1u);
  // Number 2 is free again.
  EXPECT_EQ(error_of([&] { files.open("AGAIN.TXT", 2, kNoRecordLength, kModeOutput); }), kNone);
}

TEST_F(TextFilesTest, DiskFullAtCloseClosesTheHandleOnce) {
  files.open("OUT.TXT", 2, kNoRecordLength, kModeOutput);
  print_line(2, "abc");
  // At close the buffer holds the 5 bytes "abc\r\n", of which the disk takes 2.
  sim.inject_on(Op::kWrite, 1, short_write(2));
  // Creating the file already closed one handle, so the close is counted from here.
  size_t closes = sim.calls_of(Op::kClose).size();
  EXPECT_EQ(error_of([&] { files.close({2}); }), 61);
  EXPECT_EQ(sim.file("\\WORK\\OUT.TXT"), "ab");
  EXPECT_EQ(sim.calls_of(Op::kClose).size(), closes + 1);
  EXPECT_TRUE(open_numbers(files).empty());
  EXPECT_TRUE(sim.open_handles().empty());
}

TEST_F(TextFilesTest, RefusedWriteLosesTheBlockAndKeepsTheFileOpen) {
  files.open("OUT.TXT", 2, kNoRecordLength, kModeOutput);
  sim.inject_on(Op::kWrite, 1, dos_error(kDosAccessDenied, kExtNone));
  files.select_output(2);
  // Byte 513 makes the full buffer go out. Unlike a short write, a refusal leaves the file open,
  // and that last byte is not kept either.
  EXPECT_EQ(error_of([&] { files.print(std::string(513, 'a')); }), 75);
  // Ends the failed statement, as it never reached the end_print that would drop the selection.
  files.drop_selection();
  EXPECT_EQ(open_numbers(files), std::vector<int>{2});
  print_line(2, "b");
  files.close({2});
  EXPECT_EQ(sim.file("\\WORK\\OUT.TXT"), "b\r\n") << "the 512 bytes of the refused write are lost";

  files.open("LOCK.TXT", 3, kNoRecordLength, kModeOutput);
  print_line(3, "x");
  // Writes 0 to 2 were the truncation, the refused block and "b\r\n" of OUT.TXT; 3 is the
  // truncation of LOCK.TXT, so 4 is its data.
  sim.inject_on(Op::kWrite, 4, dos_error(kDosAccessDenied, kExtSharingViolation));
  EXPECT_EQ(error_of([&] { files.close({3}); }), 70);
  EXPECT_TRUE(open_numbers(files).empty()) << "a failing close releases the file";
  EXPECT_TRUE(sim.open_handles().empty());
}

TEST_F(TextFilesTest, RefusedTruncationWrite) {
  sim.set_version(2, 10);
  // The fixture's own object was built for DOS 5, so a second one with the old version shares its
  // simulator and string space.
  TextFiles old_dos(sim, strings, DosVersion{2, 10});
  old_dos.open("OUT.TXT", 2, kNoRecordLength, kModeOutput);
  sim.inject_on(Op::kWrite, 0, dos_error(kDosAccessDenied, kExtSharingViolation));
  // Nothing was printed, yet close still makes the truncating write. The injected sharing
  // violation would mean 70 on DOS 3 or later, but here it is never asked for.
  EXPECT_EQ(error_of([&] { old_dos.close({2}); }), 75);
  EXPECT_TRUE(sim.calls_of(Op::kExtendedError).empty());
  EXPECT_TRUE(sim.open_handles().empty());
}

TEST_F(TextFilesTest, CharacterDevices) {
  // NUL: a character device that is not the console.
  files.open("NUL", 2, kNoRecordLength, kModeOutput);
  ASSERT_EQ(sim.calls_of(Op::kSetDeviceInfo).size(), 1u);
  // For this call `count` is the device information word, which must come back with the raw bit
  // added to what the device reported.
  EXPECT_EQ(sim.calls_of(Op::kSetDeviceInfo)[0].count, size_t{kDevCharacter | kDevNul | kDevRaw});
  print_line(2,
             "a\x1a"
             "b");
  // The five bytes "a", 1Ah, "b", CR and LF become four writes, each sent at once and not held
  // until close.
  EXPECT_EQ(write_counts(sim), (std::vector<size_t>{1, 1, 1, 1})) << "no truncation, no 1Ah";
  // Writes 0 to 3 are those above, so this hits the "c"; the refusal further down is then write 5,
  // although the device was opened again.
  sim.inject_on(Op::kWrite, 4, short_write(0));
  EXPECT_EQ(error_of([&] { print_line(2, "c"); }), 57);
  EXPECT_TRUE(open_numbers(files).empty());

  files.open("NUL", 2, kNoRecordLength, kModeOutput);
  sim.inject_on(Op::kWrite, 5, dos_error(kDosAccessDenied, kExtSharingViolation));
  EXPECT_EQ(error_of([&] { print_line(2, "c"); }), 57);
  files.close_all();

  // The console takes a write one byte short as complete.
  files.open("CONS:", 4, kNoRecordLength, kModeOutput);
  sim.inject_on(Op::kWrite, 6, short_write(0));
  EXPECT_EQ(error_of([&] { print_line(4, "hi"); }), kNone);
  EXPECT_EQ(open_numbers(files), std::vector<int>{4});
  files.open("SCRN:", 5, kNoRecordLength, kModeOutput);
  print_line(5, "ok");
  EXPECT_EQ(sim.calls().back().count, 1u);
  EXPECT_EQ(sim.screen_lines().back(), "ok") << "SCRN: ends a line with CR alone";
  EXPECT_EQ(sim.cursor().col, 0);
}

TEST_F(TextFilesTest, RefusedRawModeReleasesTheRecord) {
  sim.inject_on(Op::kSetDeviceInfo, 0, dos_error(kDosInvalidFunction));
  // DOS has already opened the handle when raw mode is refused, so open must close it again before
  // it raises.
  EXPECT_EQ(error_of([&] { files.open("CON", 1, kNoRecordLength, kModeOutput); }), 57);
  EXPECT_TRUE(open_numbers(files).empty());
  EXPECT_TRUE(sim.open_handles().empty());
}

// ---- Close ----------------------------------------------------------------------

TEST_F(TextFilesTest, CloseOfANumberNotOpenDoesNothing) {
  files.open("OUT.TXT", 2, kNoRecordLength, kModeOutput);
  size_t calls = sim.call_count();
  files.close({7});
  files.close({0});
  EXPECT_EQ(sim.call_count(), calls);
  files.close({});  // a count of 0 closes every file
  EXPECT_TRUE(open_numbers(files).empty());
}

TEST_F(TextFilesTest, RefusedCloseReleasesTheRecord) {
  sim.add_file("\\WORK\\IN.TXT", "x");
  files.open("IN.TXT", 1, kNoRecordLength, kModeInput);
  sim.inject_on(Op::kClose, 0, dos_error(kDosInvalidHandle));
  EXPECT_EQ(error_of([&] { files.close({1}); }), 75);
  EXPECT_TRUE(open_numbers(files).empty());
  // A refused close is not tried again; the number is free whatever DOS answered.
  EXPECT_EQ(sim.calls_of(Op::kClose).size(), 1u);
}

TEST_F(TextFilesTest, CloseAllGoesOnAfterAFailingFile) {
  files.open("ONE.TXT", 1, kNoRecordLength, kModeOutput);
  files.open("TWO.TXT", 2, kNoRecordLength, kModeOutput);
  print_line(1, "one");
  print_line(2, "two");
  size_t writes = write_counts(sim).size();
  // Nothing has been written yet, as both lines are still in their buffers. Closing ONE.TXT first
  // makes its truncating write and then this one, which stores only the "o".
  sim.inject_on(Op::kWrite, writes + 1, short_write(1));
  EXPECT_EQ(error_of([&] { files.close_all(); }), 61);
  EXPECT_EQ(open_numbers(files), std::vector<int>{2});
  // The first call stopped at the failure with TWO.TXT still open; this one finishes the rest.
  files.close_all();
  EXPECT_EQ(sim.file("\\WORK\\ONE.TXT"), "o");
  EXPECT_EQ(sim.file("\\WORK\\TWO.TXT"), "two\r\n");
  EXPECT_TRUE(sim.open_handles().empty());
}

TEST_F(TextFilesTest, CriticalErrorDuringCloseReleasesTheFileOnce) {
  Vectors v;
  v.critical = [](const CriticalError& e) -> CriticalAction {
    // The two codes tell apart which of the two errors came out of close_all.
    throw Error{static_cast<uint16_t>(e.code == kCritWriteProtect ? 70 : 71), {}};
  };
  sim.set_vectors(v);
  files.open("OUT.TXT", 2, kNoRecordLength, kModeOutput);
  files.open("MORE.TXT", 3, kNoRecordLength, kModeOutput);
  print_line(2, "abc");
  // The block write and then the handle close meet critical errors.
  sim.inject_on(Op::kWrite, 1, critical(kCritWriteProtect));
  size_t closes = sim.calls_of(Op::kClose).size();
  // OUT.TXT is closed first, so the next close in the log is that of its handle, made while the
  // write error is already on its way out.
  sim.inject_on(Op::kClose, closes, critical(kCritNotReady));
  EXPECT_EQ(error_of([&] { files.close_all(); }), 70) << "the first error is reported";
  EXPECT_EQ(open_numbers(files), std::vector<int>{3});
  files.close_all();
  EXPECT_EQ(sim.calls_of(Op::kClose).size(), closes + 2) << "each handle closed once";
  // Open 0 found no OUT.TXT and open 1 gave the handle that was written to, so this shows the
  // failing close was for the right file.
  EXPECT_EQ(sim.calls_of(Op::kClose)[closes].handle, sim.calls_of(Op::kOpen)[1].handle);
}

TEST_F(TextFilesTest, CriticalErrorDuringOpenLeavesNothingOpen) {
  Vectors v;
  v.critical = [](const CriticalError&) -> CriticalAction { throw Error{72, {}}; };
  sim.set_vectors(v);
  sim.add_file("\\WORK\\IN.TXT", "x");
  // The fault strikes after DOS has handed out the handle but before the open is complete, when an
  // error could leave a handle that no record owns.
  sim.inject_on(Op::kGetDeviceInfo, 0, critical(kCritSeek));
  EXPECT_EQ(error_of([&] { files.open("IN.TXT", 1, kNoRecordLength, kModeInput); }), 72);
  EXPECT_TRUE(open_numbers(files).empty());
  EXPECT_TRUE(sim.open_handles().empty());
}

}  // namespace
}  // namespace vt
