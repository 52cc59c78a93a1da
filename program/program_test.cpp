/*
 * Drives run_program on the simulated machine with small statements written for each test, and
 * checks the exit status, the output and the order of machine calls. A test sets up a SimDos,
 * hands it with its statements to run, and reads the results back from the same SimDos after the
 * run has ended. raises and normal_end supply the common endings, and run_refused supplies
 * statements that count as a failure if start-up lets them run. The tests go from start-up
 * refusals through errors and breaks to the closing of files still open at the end. Faults and
 * typed keys must be in place before the step that meets them.
 */
#include "program/program.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "failure/end_sequence.h"
#include "platform/sim/dos_sim.h"

namespace vt {
namespace {

// The offset 0042 is the default of raises, so the two must change together.
constexpr const char* kReport5 = "Illegal function call in module VORTELAN at address 1A2F:0042";
constexpr const char* kHitAnyKey = "Hit any key to return to system";

// The closure copies both arguments because it runs after raises has returned. The offset comes
// back as four hex digits in the report: 0x0042 gives 1A2F:0042.
Statements raises(uint16_t code, uint16_t offset = 0x0042) {
  return [=](Runtime&) {
    StatementPlace place(offset);
    raise_error(code);
  };
}

Statements normal_end() {
  return [](Runtime&) {};
}

// Runs the program to its end; the status it terminated with.
int run(SimDos& sim, const Statements& statements) {
  // run_program does not return, so nothing follows the catch: the simulated terminate arrives
  // here as SimTerminated. Another exception type would pass through to the test instead of
  // becoming a status.
  try {
    run_program(sim, statements);
  } catch (const SimTerminated& t) {
    return t.code;
  }
}

// A run that must not reach its statements.
int run_refused(SimDos& sim) {
  // ADD_FAILURE records the failure and lets the statements return, so the run still reaches its
  // end and gives a status.
  return run(sim, [](Runtime&) { ADD_FAILURE() << "the statements ran"; });
}

// A key pressed after the end sequence has discarded the type-ahead (the
// break discards it once more before).
void press_key_later(SimDos& sim) {
  // One pause is enough for an error, which discards once, as in
  // ReportOnTheScreenThenTheKeyPrompt. The second pause keeps the k for a break, which discards
  // twice.
  sim.type_pause();
  sim.type_pause();
  sim.type_text("k");
}

size_t key_waits(const SimDos& sim) {
  return sim.calls_of(Op::kFlushAndWaitKey).size();
}

std::vector<Op> ops(const SimDos& sim) {
  std::vector<Op> all;
  for (const Call& c : sim.calls()) all.push_back(c.op);
  return all;
}

// A program with another user's rights refuses before it changes anything,
// on one line.
TEST(Program, BorrowedRightsRefuseAtStart) {
  SimDos sim;
  sim.set_stdout_console(false);
  sim.set_borrowed_rights(true);
  EXPECT_EQ(run_refused(sim), 255);
  const std::string out = sim.stdout_bytes();
  EXPECT_NE(out.find("will not run set-user-ID"), std::string::npos);
  // The first line end found must be the last character, so there is exactly one. Empty output
  // would also satisfy this sum, since both sides wrap to npos, but the check above has ruled it
  // out.
  EXPECT_EQ(out.find('\n'), out.size() - 1);  // one line
  EXPECT_TRUE(sim.calls_of(Op::kSetVectors).empty());
}

// The report starts with a line end of its own even when nothing was written before it. There is
// no key wait, although standard input is still the console.
TEST(Program, ReportOnRedirectedStandardOutput) {
  SimDos sim;
  sim.set_stdout_console(false);
  EXPECT_EQ(run(sim, raises(kErrIllegalFunction)), 5);
  EXPECT_EQ(sim.stdout_bytes(), std::string("\r\n") + kReport5 + "\r\n");
  EXPECT_EQ(key_waits(sim), 0u);
}

TEST(Program, ReportOnTheScreenThenTheKeyPrompt) {
  SimDos sim;
  sim.type_text("x");  // typed ahead: discarded, not the key that ends the run
  sim.type_pause();
  sim.type_text("k");
  EXPECT_EQ(run(sim,
                [](Runtime& rt) {
                  rt.console.text("Working");
                  raises(kErrIllegalFunction)(rt);
                }),
            5);
  // The report's leading line end closes the row of "Working". An empty row separates report and
  // prompt, and the line end after the key leaves the cursor on row 4, below the four rows used.
  EXPECT_EQ(sim.screen_lines(), (std::vector<std::string>{"Working", kReport5, "", kHitAnyKey}));
  EXPECT_EQ(sim.cursor(), (Cursor{4, 0}));
  EXPECT_EQ(key_waits(sim), 1u);
  // A short pause, then the type-ahead goes with the key wait; after the
  // key the line end, then what start-up changed goes back.
  std::vector<Op> all = ops(sim);
  // The last seven calls are compared as an exact sequence, so a call added to or moved within the
  // end sequence fails here. The break check goes back before the vectors, and terminate comes
  // last.
  std::vector<Op> tail(all.end() - 7, all.end());
  EXPECT_EQ(tail, (std::vector<Op>{Op::kDelay, Op::kFlushAndWaitKey, Op::kDirectConsoleOutput,
                                   Op::kDirectConsoleOutput, Op::kSetBreakCheck, Op::kSetVectors,
                                   Op::kTerminate}));
  ASSERT_EQ(sim.calls_of(Op::kDelay).size(), 1u);
  EXPECT_GT(sim.calls_of(Op::kDelay)[0].count, 0u);
}

TEST(Program, ThePlaceNamesTheFailingCall) {
  SimDos sim;
  sim.set_stdout_console(false);
  run(sim, raises(kErrFileNotFound, 0xBEEF));
  EXPECT_EQ(sim.stdout_bytes(), "\r\nFile not found in module VORTELAN at address 1A2F:BEEF\r\n");
}

// A fatal condition is reported with its place like an error, but the status is 255 rather than a
// number of its own. The offset keeps its leading zero: 0x0A0B prints as 0A0B.
TEST(Program, FatalConditionsCarryThePlace) {
  SimDos sim;
  sim.set_stdout_console(false);
  EXPECT_EQ(run(sim, raises(kCodeStringSpaceCorrupt, 0x0A0B)), 255);
  EXPECT_EQ(sim.stdout_bytes(),
            "\r\nString space corrupt in module VORTELAN at address 1A2F:0A0B\r\n");
}

// Four endings times four settings of the handles make 16 runs, and three of them prompt: error,
// break and fatal, with both handles on the console.
TEST(Program, KeyPromptOnlyAfterAFailureWithBothHandlesOnTheConsole) {
  struct Ending {
    const char* name;
    Statements statements;
    int status;
  } endings[] = {
      {"error", raises(kErrIllegalFunction), 5},
      {"break", raises(kCodeBreak), 255},
      {"fatal", raises(kCodeStringSpaceCorrupt), 255},
      {"normal end", normal_end(), 0},
  };
  struct Flags {
    bool stdin_console;
    bool stdout_console;
  } flags[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const Ending& ending : endings) {
    for (const Flags& f : flags) {
      SimDos sim;
      sim.set_stdin_console(f.stdin_console);
      sim.set_stdout_console(f.stdout_console);
      press_key_later(sim);
      bool prompt = ending.status != 0 && f.stdin_console && f.stdout_console;
      SCOPED_TRACE(std::string(ending.name) + (f.stdin_console ? " stdin:con" : " stdin:file") +
                   (f.stdout_console ? " stdout:con" : " stdout:file"));
      EXPECT_EQ(run(sim, ending.statements), ending.status);
      EXPECT_EQ(key_waits(sim), prompt ? 1u : 0u);
      // The prompt's row depends on the ending: row 3 after a report, row 1 after a break on an
      // empty screen. Joining the first five rows finds it in either place.
      std::string out = f.stdout_console
                            ? sim.screen_row(0) + sim.screen_row(1) + sim.screen_row(2) +
                                  sim.screen_row(3) + sim.screen_row(4)
                            : sim.stdout_bytes();
      // The wait and the text are checked apart, so a silent wait fails as well as a prompt that
      // does not wait.
      EXPECT_EQ(out.find(kHitAnyKey) != std::string::npos, prompt);
    }
  }
}

TEST(Program, BreakShowsRightAfterTheTypedText) {
  SimDos sim;
  press_key_later(sim);
  EXPECT_EQ(run(sim,
                [](Runtime& rt) {
                  rt.console.text("DATA.T");
                  raise_error(kCodeBreak);
                }),
            255);
  // Unlike a report, the break has no leading line end and no empty row before the prompt, so the
  // word joins the typed text.
  EXPECT_EQ(sim.screen_lines(), (std::vector<std::string>{"DATA.T*Break*", kHitAnyKey}));
  // Type-ahead goes before the text is written.
  std::vector<Op> all = ops(sim);
  auto flush = std::find(all.begin(), all.end(), Op::kFlushTypeahead);
  auto first_out = std::find(all.begin(), all.end(), Op::kDirectConsoleOutput);
  // Had there been no flush, the first iterator would be the end of the list and the comparison
  // would fail too.
  EXPECT_LT(flush, first_out);
}

TEST(Program, BreakOnRedirectedOutputIsTheWordAlone) {
  SimDos sim;
  sim.set_stdin_console(false);
  sim.set_stdout_console(false);
  EXPECT_EQ(run(sim, raises(kCodeBreak)), 255);
  EXPECT_EQ(sim.stdout_bytes(), "*Break*");
}

// The missing direct console output shows that the end sequence adds nothing to the screen either,
// not just nothing to the redirected file.
TEST(Program, NormalEndPrintsNothingAndEndsWithZero) {
  SimDos sim;
  sim.set_stdout_console(false);
  EXPECT_EQ(run(sim, [](Runtime& rt) { rt.console.line("Done"); }), 0);
  EXPECT_EQ(sim.stdout_bytes(), "Done\r\n");
  EXPECT_TRUE(sim.calls_of(Op::kDirectConsoleOutput).empty());
}

// A refusal has no "in module" part and ends with 255. "Out of memory" therefore has two forms:
// here without a place and with 255, but with a place and 7 when the string space is missing.
TEST(Program, RefusalsPrintTheirTextAloneWithNoKeyPrompt) {
  struct Case {
    const char* name;
    std::function<void(SimDos&)> setup;
    const char* text;
  } cases[] = {
      {"DOS 2.00", [](SimDos& s) { s.set_version(2, 0); }, "Requires DOS 2.10 or later"},
      {"DOS 2.05", [](SimDos& s) { s.set_version(2, 5); }, "Requires DOS 2.10 or later"},
      {"no room", [](SimDos& s) { s.set_data_segment_room(0); }, "Out of memory"},
      {"arena", [](SimDos& s) { s.set_resize_answer(kDosArenaTrashed); }, "DOS memory-arena error"},
      {"far heap", [](SimDos& s) { s.set_resize_answer(kDosInvalidBlock); }, "Far heap corrupt"},
      {"handlers", [](SimDos& s) { s.inject_on(Op::kSetVectors, 0, Fault{}); },
       "Error during run-time initialization"},
      {"console", [](SimDos& s) { s.inject_on(Op::kSetUpConsole, 0, Fault{}); },
       "Error during run-time initialization"},
  };
  // The two injected faults hit the first call of their kind, index 0. In the handlers case the
  // call that fails is the one that installs the program's vectors.
  for (const Case& c : cases) {
    for (bool console : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (console ? " on the screen" : " redirected"));
      SimDos sim;
      sim.set_stdout_console(console);
      c.setup(sim);
      EXPECT_EQ(run_refused(sim), 255);
      if (console) {
        EXPECT_EQ(sim.screen_lines(), (std::vector<std::string>{"", c.text}));
        EXPECT_EQ(sim.cursor(), (Cursor{2, 0}));
      } else {
        EXPECT_EQ(sim.stdout_bytes(), std::string("\r\n") + c.text + "\r\n");
      }
      // With standard output on the screen both handles are on the console, where an error would
      // wait for a key. No key is typed in this test, so a refusal has to end without one.
      EXPECT_EQ(key_waits(sim), 0u);
      // Whatever start-up had changed is back.
      EXPECT_FALSE(sim.vectors().critical);
      EXPECT_FALSE(sim.vectors().divide);
      EXPECT_FALSE(sim.vectors().overflow);
      EXPECT_TRUE(sim.break_check());
    }
  }
}

// The calls are counted over the whole run, so the end sequence must not put back what start-up
// had not yet changed.
TEST(Program, TooOldForTheVersionCheckChangesNothing) {
  SimDos sim;
  sim.set_version(2, 0);
  run_refused(sim);
  EXPECT_TRUE(sim.calls_of(Op::kSetVectors).empty());
  EXPECT_TRUE(sim.calls_of(Op::kSetBreakCheck).empty());
}

// NO87 is set to show that even its echo is left out here. DOS 2.00 is refused later, after the
// echo, as No87IsEchoedBeforeEverythingElse checks.
TEST(Program, Dos1EndsAtOnceWithoutAWord) {
  SimDos sim;
  sim.set_version(1, 25);
  sim.set_env({"NO87=Coprocessor off"});
  EXPECT_EQ(run_refused(sim), 255);
  EXPECT_EQ(ops(sim), (std::vector<Op>{Op::kVersion, Op::kTerminate}));
  EXPECT_TRUE(sim.screen_lines().empty());
}

// The first resize is refused with 0x2345 as the largest block on offer. The second must ask for
// exactly that amount, and the run then goes on to a normal end.
TEST(Program, TooLittleMemoryTakesTheLargestBlockOnOffer) {
  SimDos sim;
  sim.set_resize_answer(kDosNoMemory, 0x2345);
  EXPECT_EQ(run(sim, normal_end()), 0);
  std::vector<Call> resizes = sim.calls_of(Op::kResizeMemory);
  ASSERT_EQ(resizes.size(), 2u);
  EXPECT_EQ(resizes[1].count, 0x2345u);
}

TEST(Program, NoStringSpaceIsOutOfMemoryWithPlaceAndKeyPrompt) {
  SimDos sim;
  sim.set_string_space_available(0);
  press_key_later(sim);
  EXPECT_EQ(run_refused(sim), 7);
  ASSERT_GE(sim.screen_lines().size(), 4u);
  // Row 0 is the empty one made by the report's leading line end. The offset is left out of the
  // comparison because it belongs to a step of start-up, not to a place this test chose.
  EXPECT_EQ(sim.screen_lines()[1].rfind("Out of memory in module VORTELAN at address ", 0), 0u);
  EXPECT_EQ(key_waits(sim), 1u);
  EXPECT_TRUE(sim.break_check());
  EXPECT_FALSE(sim.vectors().critical);
}

// This is found once start-up proper is over, so it gets a place and the key prompt, which the
// refusals lack. It shares their status of 255, where missing string space gives 7.
TEST(Program, TooLittleStackIsAFatalConditionBeforeTheStatements) {
  SimDos sim;
  sim.set_stack_room(16 * 1024);
  press_key_later(sim);
  EXPECT_EQ(run_refused(sim), 255);
  ASSERT_GE(sim.screen_lines().size(), 4u);
  EXPECT_EQ(sim.screen_lines()[1].rfind("Out of stack space in module VORTELAN at address ", 0),
            0u);
  EXPECT_EQ(key_waits(sim), 1u);
  EXPECT_TRUE(sim.break_check());
  EXPECT_FALSE(sim.vectors().critical);
}

// The place of a report on redirected standard output.
std::string place_of(const SimDos& sim) {
  std::string out = sim.stdout_bytes();
  // The searched text is 12 characters long, and a place such as 1A2F:0042 is 9: four digits, a
  // colon and four digits. With two reports in the output, the first one counts.
  size_t at = out.find(" at address ");
  return at == std::string::npos ? "none" : out.substr(at + 12, 9);
}

TEST(Program, StepsOutsideTheStatementsHavePlacesOfTheirOwn) {
  struct Case {
    const char* name;
    std::function<void(SimDos&)> setup;
    std::function<Statements(SimDos&)> statements;
  } cases[] = {
      {"no string space", [](SimDos& s) { s.set_string_space_available(0); },
       [](SimDos&) { return normal_end(); }},
      {"no stack", [](SimDos& s) { s.set_stack_room(0); }, [](SimDos&) { return normal_end(); }},
      {"close at the end", [](SimDos&) {},
       [](SimDos& sim) -> Statements {
         return [&sim](Runtime& rt) {
           rt.files.open("C:\\A.TXT", 1, kNoRecordLength, kModeOutput);
           // The fault is set after the open and the statements then return normally, so the close
           // fails in the end sequence. Its place must come from there, not from the statements.
           sim.inject_always(Op::kClose, sim.open_handles().front(), Fault{});
         };
       }},
      {"statement", [](SimDos&) {}, [](SimDos&) { return raises(kErrIllegalFunction); }},
  };
  std::vector<std::string> places;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimDos sim;
    sim.set_stdout_console(false);
    c.setup(sim);
    run(sim, c.statements(sim));
    places.push_back(place_of(sim));
    EXPECT_NE(places.back(), "none");
    // An offset of 0000 would mean that the error was raised with no place set for its step.
    EXPECT_NE(places.back(), "1A2F:0000");
  }
  std::vector<std::string> distinct = places;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // Sorting brings equal places together and unique drops the repeats, so two steps that share a
  // place make the list shorter than the number of cases.
  EXPECT_EQ(distinct.size(), places.size());
}

// Leading spaces of the value are dropped, and a value that is empty or all spaces prints nothing,
// not even a line end. The name must match from its first letter, so XNO87 does not count.
TEST(Program, No87IsEchoedBeforeEverythingElse) {
  struct Case {
    std::vector<std::string> env;
    const char* echo;
  } cases[] = {
      {{"PATH=C:\\", "NO87=  Coprocessor off"}, "Coprocessor off\r\n"},
      {{"NO87=x"}, "x\r\n"},
      {{"NO87=   "}, ""},
      {{"NO87="}, ""},
      {{"XNO87=abc"}, ""},
      {{"PATH=C:\\"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.back());
    SimDos sim;
    sim.set_stdout_console(false);
    sim.set_env(c.env);
    EXPECT_EQ(run(sim, [](Runtime& rt) { rt.console.line("BANNER"); }), 0);
    EXPECT_EQ(sim.stdout_bytes(), std::string(c.echo) + "BANNER\r\n");
  }
  // The echo comes before the version refusal too.
  SimDos sim;
  sim.set_stdout_console(false);
  sim.set_env({"NO87=Coprocessor off"});
  sim.set_version(2, 0);
  run_refused(sim);
  EXPECT_EQ(sim.stdout_bytes(), "Coprocessor off\r\n\r\nRequires DOS 2.10 or later\r\n");
}

TEST(Program, OwnStateWhileTheStatementsRunAndStartStateAtTheEnd) {
  int start_divides = 0;
  Vectors start;
  // Handlers cannot be compared with each other, so this one counts its calls: if calling the
  // current divide handler raises the count, the start handler is back. Critical and overflow stay
  // empty in the start state, so false means restored.
  start.divide = [&](bool) { ++start_divides; };
  for (bool start_check : {true, false}) {
    for (bool fails : {false, true}) {
      SCOPED_TRACE(std::string(start_check ? "checking on" : "checking off") +
                   (fails ? ", error" : ", normal end"));
      SimDos sim;
      sim.set_stdout_console(false);
      sim.set_vectors(start);
      sim.set_break_check(start_check);
      run(sim, [&](Runtime& rt) {
        EXPECT_TRUE(sim.vectors().critical);
        EXPECT_TRUE(sim.vectors().divide);
        EXPECT_TRUE(sim.vectors().overflow);
        EXPECT_FALSE(sim.break_check());
        // Around the command interpreter.
        restore_start_state(rt);
        EXPECT_FALSE(sim.vectors().critical);
        EXPECT_EQ(sim.break_check(), start_check);
        // The statements hand the machine back and take it again, as they must around another
        // program. Both halves are checked, because the end sequence has to restore correctly
        // after such a round trip too.
        int before = start_divides;
        sim.vectors().divide(false);
        EXPECT_EQ(start_divides, before + 1);
        install_own_state(rt);
        EXPECT_TRUE(sim.vectors().critical);
        EXPECT_FALSE(sim.break_check());
        // The failure comes after the own state is installed again, so both endings leave the
        // restoring to the end sequence.
        if (fails) raise_error(kErrIllegalFunction);
      });
      EXPECT_FALSE(sim.vectors().critical);
      EXPECT_FALSE(sim.vectors().overflow);
      EXPECT_EQ(sim.break_check(), start_check);
      int before = start_divides;
      sim.vectors().divide(false);
      EXPECT_EQ(start_divides, before + 1);
    }
  }
}

// The same open fails in four ways, and each event must come out as an ordinary error at the place
// around the call. For example, a write-protected disk becomes "Permission denied" with status 70.
TEST(Program, HandlersTurnTheirEventsIntoErrorsAtTheStep) {
  struct Case {
    Fault::Kind kind;
    CriticalError critical;
    const char* report;
    int status;
  } cases[] = {
      {Fault::Kind::kCritical, CriticalError{kCritNotReady, false, false, 2},
       "Disk not ready in module VORTELAN at address 1A2F:0060", 71},
      {Fault::Kind::kCritical, CriticalError{kCritWriteProtect, false, true, 2},
       "Permission denied in module VORTELAN at address 1A2F:0060", 70},
      {Fault::Kind::kTrapDivide,
       {},
       "Division by zero in module VORTELAN at address 1A2F:0060",
       11},
      // The simulated trap comes from inside the step.
      {Fault::Kind::kTrapOverflow,
       {},
       "Illegal function call in module VORTELAN at address 1A2F:0060",
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    SimDos sim;
    sim.set_stdout_console(false);
    sim.add_file("C:\\DATA.TXT", "x");
    Fault f;
    f.kind = c.kind;
    f.critical = c.critical;
    // Index 0 is the run's first open, the one the statements make. It must leave by throwing: a
    // return with an error result would reach ADD_FAILURE.
    sim.inject_on(Op::kOpen, 0, f);
    EXPECT_EQ(run(sim,
                  [](Runtime& rt) {
                    StatementPlace place(0x0060);
                    rt.dos.open("C:\\DATA.TXT", kAccessRead);
                    ADD_FAILURE() << "the step came back";
                  }),
              c.status);
    EXPECT_EQ(sim.stdout_bytes(), std::string("\r\n") + c.report + "\r\n");
  }
}

// ---- Open files at the end ---------------------------------------------------

Fault not_ready() {
  Fault f;
  f.kind = Fault::Kind::kCritical;
  f.critical = CriticalError{kCritNotReady, false, true, 2};
  return f;
}

uint16_t last_handle(const SimDos& sim) {
  // The list must not be empty, and the callers rely on its last entry being the file just opened,
  // so the handle is taken before the next open.
  return sim.open_handles().back();
}

// Closes of `handle` from call `from` on.
size_t closes_of(const SimDos& sim, uint16_t handle, size_t from) {
  // Start-up may have used and closed the same handle number, so counting begins at a call the
  // test noted once its files were open.
  size_t n = 0;
  for (size_t i = from; i < sim.calls().size(); ++i) {
    const Call& c = sim.calls()[i];
    n += c.op == Op::kClose && c.handle == handle;
  }
  return n;
}

// The statements leave file 2 open, and the end sequence has to bring its text to the disk as well
// as release the handle.
TEST(Program, TheNormalEndClosesWhatIsStillOpen) {
  SimDos sim;
  sim.set_stdout_console(false);
  EXPECT_EQ(run(sim,
                [](Runtime& rt) {
                  rt.files.open("C:\\OUT.TXT", 2, kNoRecordLength, kModeOutput);
                  rt.files.select_output(2);
                  rt.files.print("hello");
                  rt.files.end_print();
                }),
            0);
  EXPECT_EQ(sim.file("C:\\OUT.TXT"), "hello\r\n");
  EXPECT_TRUE(sim.open_handles().empty());
}

TEST(Program, AWriteErrorAndAFailingCloseAreBothReportedAndTheRunEnds) {
  SimDos sim;
  sim.set_stdout_console(false);
  sim.add_file("C:\\IN.TXT", "data\r\n");
  uint16_t out_handle = 0;
  uint16_t in_handle = 0;
  size_t opened = 0;
  EXPECT_EQ(run(sim,
                [&](Runtime& rt) {
                  rt.files.open("C:\\OUT.TXT", 1, kNoRecordLength, kModeOutput);
                  out_handle = last_handle(sim);
                  rt.files.open("C:\\IN.TXT", 2, kNoRecordLength, kModeInput);
                  in_handle = last_handle(sim);
                  // Closes are counted from here, after both opens.
                  opened = sim.call_count();
                  // The drive is not ready from now on, for writes and the close.
                  sim.inject_always(Op::kWrite, out_handle, not_ready());
                  sim.inject_always(Op::kClose, out_handle, not_ready());
                  StatementPlace place(0x0070);
                  rt.files.select_output(1);
                  // The text must be long enough to force a write inside the print. A short one
                  // would wait for the close, as "line" does in the next test, and the first
                  // report would not carry 0070.
                  rt.files.print(std::string(600, 'x'));
                  ADD_FAILURE() << "the print came back";
                }),
            71);
  std::string out = sim.stdout_bytes();
  const std::string first = "\r\nDisk not ready in module VORTELAN at address 1A2F:0070\r\n";
  ASSERT_EQ(out.substr(0, first.size()), first);
  std::string second = out.substr(first.size());
  EXPECT_EQ(second.rfind("\r\nDisk not ready in module VORTELAN at address 1A2F:", 0), 0u)
      << second;
  // Equal length means the second report differs at most in its four offset digits and nothing
  // follows it. The status stays 71, that of the first error.
  EXPECT_EQ(second.size(), first.size());
  // Each file closed once, the failing one included; the report stays out of the file.
  EXPECT_EQ(closes_of(sim, out_handle, opened), 1u);
  EXPECT_EQ(closes_of(sim, in_handle, opened), 1u);
  // The refused close leaves DOS's handle as it was; the other is closed.
  EXPECT_EQ(sim.open_handles(), std::vector<uint16_t>{out_handle});
  // The failing statement had file 1 selected for output. run_program drops that selection before
  // the end sequence reports, otherwise the report would go into the file.
  EXPECT_EQ(sim.file("C:\\OUT.TXT")->find("Disk"), std::string::npos);
}

// The statements succeed, so the error code is still 0 when the end sequence starts. The failed
// close must turn that into status 61 with a report and a prompt.
TEST(Program, ACloseThatFailsAtTheNormalEndIsAnErrorWithTheKeyPrompt) {
  SimDos sim;
  press_key_later(sim);
  EXPECT_EQ(run(sim,
                [&](Runtime& rt) {
                  rt.files.open("C:\\A.TXT", 1, kNoRecordLength, kModeOutput);
                  rt.files.open("C:\\B.TXT", 2, kNoRecordLength, kModeOutput);
                  for (int n : {1, 2}) {
                    rt.files.select_output(n);
                    rt.files.print("line");
                    rt.files.end_print();
                  }
                  Fault full;
                  full.kind = Fault::Kind::kShortWrite;
                  full.short_count = 2;
                  // The first open handle is A.TXT. Its 6 bytes, "line" and the line end, are
                  // still unwritten, so the close writes them, 2 are taken, and "li" is left.
                  // B.TXT must still be closed in full after that failure.
                  sim.inject_always(Op::kWrite, sim.open_handles().front(), full);
                }),
            61);
  std::vector<std::string> screen = sim.screen_lines();
  ASSERT_EQ(screen.size(), 4u);
  EXPECT_EQ(screen[1].rfind("Disk full in module VORTELAN at address ", 0), 0u);
  EXPECT_EQ(screen[3], kHitAnyKey);
  EXPECT_EQ(sim.file("C:\\A.TXT"), "li");
  EXPECT_EQ(sim.file("C:\\B.TXT"), "line\r\n");
  EXPECT_TRUE(sim.open_handles().empty());
}

// Error numbers are their own status, while the break, fatal and refusal codes tested here share
// 255. Since 255 itself also passes through, that status alone does not tell which of them ended
// the run.
TEST(ExitStatus, ZeroOnlyForTheNormalEnd) {
  EXPECT_EQ(exit_status(0), 0);
  EXPECT_EQ(exit_status(5), 5);
  EXPECT_EQ(exit_status(61), 61);
  EXPECT_EQ(exit_status(255), 255);
  EXPECT_EQ(exit_status(kCodeBreak), 255);
  EXPECT_EQ(exit_status(kCodeStringSpaceCorrupt), 255);
  EXPECT_EQ(exit_status(kCodeNeedsDos210), 255);
  EXPECT_EQ(exit_status(kCodeFarHeapCorrupt), 255);
}

}  // namespace
}  // namespace vt
