/*
 * Drives the simulated DOS machine through its calls and checks the results, the state left in
 * files, handles, keys and screen, and the record kept in the call log. A test builds its own
 * machine, sets up files and faults on it, makes the calls and compares. Faults are queued before
 * the call they hit, by place in the log, by the nth call of one kind or by handle, so adding or
 * moving a call in a fault test can shift the fault to another call. The power cut tests collect
 * what a file holds on the machines a reboot could find and compare the whole set.
 */
#include "platform/sim/dos_sim.h"

#include <gtest/gtest.h>

#include <set>

namespace vt {
namespace {

// Reads from the handle's present position to the end and leaves the handle open. The 7-byte
// buffer makes longer contents take several reads, so the position has to advance between calls:
// ten bytes come as 7, then 3, then 0. A failed read ends the loop as well, or it would never
// finish.
std::string read_all(SimDos& dos, uint16_t h) {
  std::string out;
  uint8_t buf[7];
  for (;;) {
    DosResult r = dos.read(h, buf, sizeof buf);
    EXPECT_FALSE(r.failed());
    if (r.failed() || r.value == 0) return out;
    out.append(reinterpret_cast<char*>(buf), r.value);
  }
}

// The count is narrowed to 16 bits, so a text must be shorter than 65536 bytes to be written
// whole. An empty text becomes a write of zero bytes, which cuts the file at the handle's
// position.
DosResult write_text(SimDos& dos, uint16_t h, std::string_view text) {
  return dos.write(h, reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<uint16_t>(text.size()));
}

// What opening a path for reading gives: the file's bytes, "dev:<info>",
// or "error <code>".
std::string open_result(SimDos& dos, std::string_view path) {
  DosResult r = dos.open(path, kAccessRead);
  if (r.failed()) return "error " + std::to_string(r.error);
  std::string out;
  // The character bit parts devices from files. A device is reported by its info word and not
  // read.
  DosResult info = dos.get_device_info(r.value);
  if (info.value & kDevCharacter) {
    out = "dev:" + std::to_string(info.value);
  } else {
    out = read_all(dos, r.value);
  }
  // Gives the handle back, so that a long table of paths cannot run out of handles.
  dos.close(r.value);
  return out;
}

// The drive holds two names in one folder that differ only in case, which is what makes an inexact
// spelling ambiguous there, while Mixed.Dat has no such twin and can be found in any case. The
// current folder is WORK, so paths without a leading separator start from it.
TEST(SimDosNames, LookupRules) {
  SimDos dos;
  dos.add_file("C:\\DATA\\A.TXT", "upper");
  dos.add_file("C:\\DATA\\a.txt", "lower");
  dos.add_file("C:\\DATA\\Mixed.Dat", "mixed");
  dos.add_file("C:\\WORK\\SUB\\IN.TXT", "in");
  dos.add_dir("C:\\WORK\\EMPTY");
  dos.set_cwd("WORK");
  // Devices are expected by their info word in decimal, the form open_result gives.
  const std::string nul = "dev:" + std::to_string(kDevCharacter | kDevNul);
  const std::string con = "dev:" + std::to_string(kDevCharacter | kDevConsoleIn | kDevConsoleOut);
  struct Case {
    const char* path;
    std::string want;
  } cases[] = {
      {"C:\\DATA\\A.TXT", "upper"},      // exact spelling wins
      {"C:\\DATA\\a.txt", "lower"},      // exact spelling wins
      {"C:\\DATA\\A.txt", "error 123"},  // two matches and no exact one: no one file
      {"C:\\data\\mixed.dat", "mixed"},  // else the one match
      {"c:\\data\\MIXED.DAT", "mixed"},  // case-insensitive
      {"\\DATA\\Mixed.Dat", "mixed"},    // from the root
      {"C:/data/mixed.dat", "mixed"},    // slashes separate too
      {"SUB\\IN.TXT", "in"},             // relative to the cwd
      {"C:sub\\in.txt", "in"},           // drive without root: still the cwd
      {"..\\WORK\\.\\SUB\\IN.TXT", "in"},
      {"SUB\\MISSING.TXT", "error 2"},
      {"NOSUCH\\IN.TXT", "error 3"},
      {"SUB\\IN.TXT\\X", "error 3"},  // a file is no folder
      {"D:\\DATA\\A.TXT", "error 3"},
      {"EMPTY", "error 5"},  // a folder
      {"SUB\\nul", nul},
      {"C:\\DATA\\NUL", nul},
      {"\\Con", con},
      {"NOSUCH\\NUL", "error 3"},
  };
  // The table shares one machine, and opening for reading changes no file, so the rows do not
  // depend on their order.
  for (const auto& c : cases) {
    EXPECT_EQ(open_result(dos, c.path), c.want) << c.path;
  }
  // Holds only if the successful opens were closed and the failed ones took no handle.
  EXPECT_TRUE(dos.open_handles().empty());
}

// Creating a file under a name that matches an existing one by case reuses that entry: its
// spelling stays DATA.TXT and its contents are emptied. A new name is stored as the caller wrote
// it.
TEST(SimDosNames, CreateKeepsSpellingAndTruncates) {
  SimDos dos;
  dos.add_file("C:\\WORK\\DATA.TXT", "old contents");
  dos.set_cwd("work");
  DosResult made = dos.create("New.Bak", 0);
  ASSERT_FALSE(made.failed());
  // The log entry of a create carries the handle the call gave out, not one passed in.
  EXPECT_EQ(dos.calls().back().handle, made.value);
  DosResult again = dos.create("c:\\WORK\\data.txt", 0);
  ASSERT_FALSE(again.failed());
  EXPECT_EQ(dos.list("C:\\WORK"), (std::vector<std::string>{"DATA.TXT", "New.Bak"}));
  EXPECT_EQ(dos.file("C:\\WORK\\DATA.TXT"), "");
  // A missing folder on the way and a folder in the place of the file give different errors.
  EXPECT_EQ(dos.create("\\NOSUCH\\X.TXT", 0).error, kDosPathNotFound);
  EXPECT_EQ(dos.create("\\WORK", 0).error, kDosAccessDenied);
  std::string cwd;
  EXPECT_FALSE(dos.current_directory(0, &cwd).failed());
  EXPECT_EQ(cwd, "WORK");  // as the folder is spelt
  // As in the DOS call, drive 0 is the current drive and 1 is A:, which this machine does not
  // have.
  EXPECT_EQ(dos.current_directory(1, &cwd).error, kDosInvalidDrive);
}

// A handle has its own position, starting at 0, and an access mode that is checked on each read
// and write. Opening for writing does not empty the file, unlike create.
TEST(SimDosFiles, PositionsAndCutting) {
  SimDos dos;
  dos.add_file("\\F.TXT", "0123456789");
  DosResult h = dos.open("\\F.TXT", kAccessWrite);
  ASSERT_FALSE(h.failed());
  // Two bytes replace "01" and leave the position at 2, which is where the next write acts.
  EXPECT_EQ(write_text(dos, h.value, "ab").value, 2);
  EXPECT_EQ(dos.file("\\F.TXT"), "ab23456789");  // overwrites in place
  // A write of zero bytes sets the file's size to the position, so ten bytes become two. The null
  // buffer is fine here because there is nothing to copy.
  EXPECT_EQ(dos.write(h.value, nullptr, 0).value, 0);
  EXPECT_EQ(dos.file("\\F.TXT"), "ab");  // cut at the position
  uint8_t b;
  EXPECT_EQ(dos.read(h.value, &b, 1).error, kDosAccessDenied);
  EXPECT_EQ(dos.get_device_info(h.value).value, 0x0002);
  EXPECT_FALSE(dos.commit(h.value).failed());
  EXPECT_FALSE(dos.close(h.value).failed());
  // The number is free after the first close, so a second close must fail rather than pass
  // unnoticed.
  EXPECT_EQ(dos.close(h.value).error, kDosInvalidHandle);

  DosResult r = dos.open("\\F.TXT", kAccessRead);
  EXPECT_EQ(write_text(dos, r.value, "x").error, kDosAccessDenied);
  EXPECT_EQ(read_all(dos, r.value), "ab");
  dos.close(r.value);

  dos.set_read_only("\\F.TXT");
  // The read-only mark refuses both ways of changing the file, opening for writing and creating
  // over it, but still lets it be opened for reading.
  EXPECT_EQ(dos.open("\\F.TXT", kAccessWrite).error, kDosAccessDenied);
  EXPECT_EQ(dos.create("\\f.txt", 0).error, kDosAccessDenied);
  EXPECT_FALSE(dos.open("\\F.TXT", kAccessRead).failed());
}

// The log keeps the byte count of every write in order, so a test can check how a program splits
// its output and not just the final file.
TEST(SimDosFiles, WriteSequenceIsLogged) {
  SimDos dos;
  dos.add_file("\\OUT.TXT", "previous");
  DosResult h = dos.open("\\OUT.TXT", kAccessWrite);
  std::string block(512, 'x');
  // Cuts the eight old bytes away at position 0 before the new data goes in. The size is then 512
  // + 488 = 1000.
  dos.write(h.value, nullptr, 0);
  write_text(dos, h.value, block);
  write_text(dos, h.value, block.substr(0, 488));
  dos.close(h.value);
  std::vector<Call> writes = dos.calls_of(Op::kWrite);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].count, 0u);
  EXPECT_EQ(writes[1].count, 512u);
  EXPECT_EQ(writes[2].count, 488u);
  for (const auto& w : writes) EXPECT_EQ(w.handle, h.value);
  EXPECT_EQ(dos.file("\\OUT.TXT")->size(), 1000u);
  EXPECT_EQ(dos.calls_of(Op::kOpen)[0].text, "\\OUT.TXT");
}

// Opens one file until the handles run out. Each open takes a new handle even though the file is
// the same.
TEST(SimDosFiles, HandleLimitAndLinks) {
  SimDos dos;
  dos.add_file("\\A.TXT", "shared");
  dos.add_link("\\LINKS\\B.TXT", "\\A.TXT");
  std::vector<uint16_t> got;
  for (;;) {
    DosResult r = dos.open("\\a.txt", kAccessRead);
    // The failure is the loop's only way out, and the reason must be the lack of handles and not
    // the path.
    if (r.failed()) {
      EXPECT_EQ(r.error, kDosNoHandles);
      break;
    }
    got.push_back(r.value);
  }
  ASSERT_EQ(got.size(), 15u);  // handles 5 to 19
  EXPECT_EQ(got.front(), 5);
  EXPECT_EQ(dos.open_handles(), got);
  // got[3] is handle 8. With 5 to 19 all taken, it is the one free number, so the next open has to
  // return it.
  dos.close(got[3]);
  EXPECT_EQ(dos.open("\\links\\b.txt", kAccessRead).value, got[3]);  // lowest free first

  // Identity belongs to the file and not to its name or handle: both paths of the link and a
  // handle opened through one of them compare equal. Devices and missing files have none.
  FileId a, b, handle_id;
  ASSERT_TRUE(dos.path_identity("\\A.TXT", &a));
  ASSERT_TRUE(dos.path_identity("\\LINKS\\B.TXT", &b));
  ASSERT_TRUE(dos.handle_identity(got[3], &handle_id));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, handle_id);
  EXPECT_FALSE(dos.path_identity("\\NUL", &a));
  EXPECT_FALSE(dos.path_identity("\\NONE.TXT", &a));
  EXPECT_FALSE(dos.handle_identity(kStdOut, &a));
  // Setting up a file under the link's name replaces the contents of the shared file, so the
  // change shows under the other name too.
  dos.add_file("\\LINKS\\B.TXT", "changed");
  EXPECT_EQ(dos.file("\\A.TXT"), "changed");
}

// Handles a and b reach one file by two names, and c reaches another. Conflicts are judged by
// file, so b is refused although it was opened by a different path.
TEST(SimDosFiles, LocksKeepOutLocksOfOtherHandlesOnTheFile) {
  SimDos dos;
  dos.add_file("\\A.TXT", "data");
  dos.add_link("\\B.TXT", "\\A.TXT");
  dos.add_file("\\C.TXT", "other");
  uint16_t a = dos.open("\\A.TXT", kAccessRead).value;
  uint16_t b = dos.open("\\B.TXT", kAccessRead).value;
  uint16_t c = dos.open("\\C.TXT", kAccessRead).value;
  EXPECT_FALSE(dos.lock(a, 10, 10).failed());
  EXPECT_FALSE(dos.lock(a, 15, 1).failed());  // its own lock is no conflict
  // The lock of a covers bytes 10 to 19, so a range starting at 19 overlaps it by one byte.
  EXPECT_EQ(dos.lock(b, 19, 5).error, kDosLockViolation);
  EXPECT_EQ(dos.extended_error(), kExtLockViolation);
  EXPECT_EQ(dos.lock(b, 20, 5).error, kDosLockViolation);  // the lock covers the whole file
  EXPECT_FALSE(dos.lock(c, 10, 10).failed());              // another file
  // Closing a handle drops its locks. Handle b never obtained one, so nothing is left to refuse
  // the next lock.
  dos.close(a);
  EXPECT_FALSE(dos.lock(dos.open("\\A.TXT", kAccessRead).value, 0, 20).failed());
  // Standard output is open but is no file, which is a different error from handle 17, which is
  // not open at all.
  EXPECT_EQ(dos.lock(kStdOut, 0, 1).error, kDosInvalidFunction);
  EXPECT_EQ(dos.lock(17, 0, 1).error, kDosInvalidHandle);
}

// Standard handles start on the console and can be switched away from it, after which they act
// like files: the character bit is clear and the bytes go to or come from buffers the test can
// see.
TEST(SimDosFiles, StandardHandles) {
  SimDos dos;
  EXPECT_EQ(dos.get_device_info(kStdIn).value, kDevCharacter | kDevConsoleIn);
  EXPECT_EQ(dos.get_device_info(kStdOut).value, kDevCharacter | kDevConsoleOut);
  write_text(dos, kStdOut, "on screen");
  // Console output joins the text written through the handle, on the same row and at the same
  // cursor.
  dos.direct_console_output('!');
  EXPECT_EQ(dos.screen_lines(), (std::vector<std::string>{"on screen!"}));

  dos.set_stdout_console(false);
  dos.set_stdin_console(false);
  dos.set_stdin_bytes("typed\r");
  EXPECT_EQ(dos.get_device_info(kStdOut).value & kDevCharacter, 0);
  EXPECT_EQ(dos.get_device_info(kStdIn).value & kDevCharacter, 0);
  write_text(dos, kStdOut, "piped");
  // Once output is redirected, the bell character is one more byte in the stream and rings
  // nothing.
  dos.direct_console_output('\a');
  EXPECT_EQ(dos.stdout_bytes(), "piped\a");
  EXPECT_EQ(dos.bells(), 0);
  EXPECT_EQ(read_all(dos, kStdIn), "typed\r");

  DosResult nul = dos.open("NUL", kAccessWrite);
  // NUL drops the data but reports all four bytes as written, so a caller sees no short write.
  EXPECT_EQ(write_text(dos, nul.value, "gone").value, 4);
  EXPECT_FALSE(dos.set_device_info(nul.value, kDevCharacter | kDevNul | kDevRaw).failed());
  EXPECT_EQ(dos.get_device_info(nul.value).value, kDevCharacter | kDevNul | kDevRaw);
  dos.add_file("\\F", "");
  DosResult file = dos.open("\\F", kAccessRead);
  // Setting device info is refused for a handle on a file.
  EXPECT_TRUE(dos.set_device_info(file.value, kDevRaw).failed());
}

// Covers what a program finds when it starts, how it starts another program and how it ends. The
// order matters: the exec list builds up over the test, and terminate comes last.
TEST(SimDosProcess, DefaultsTailExecAndTerminate) {
  SimDos dos;
  EXPECT_EQ(dos.version().major, 5);
  EXPECT_EQ(dos.environment(), (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM"}));
  EXPECT_TRUE(dos.exists("C:\\COMMAND.COM"));
  EXPECT_EQ(dos.command_tail(), "\r");
  // A tail longer than 126 characters is cut so that it fits with its closing carriage return: 130
  // become 126 plus one.
  dos.set_tail(std::string(130, 'x'));
  EXPECT_EQ(dos.command_tail(), std::string(126, 'x') + "\r");

  dos.set_resize_answer(kDosNoMemory, 0x0800);
  // The failed resize returns the size that could be had beside the error, and asking for just
  // that size then succeeds.
  DosResult first = dos.resize_memory(0x2000);
  EXPECT_EQ(first.error, kDosNoMemory);
  EXPECT_EQ(first.value, 0x0800);
  EXPECT_FALSE(dos.resize_memory(0x0800).failed());

  EXPECT_EQ(dos.exec("C:\\NOSUCH.COM", "/C x").error, kDosFileNotFound);
  std::string seen;
  // The hook is handed the machine itself, so it can leave files behind as a real child program
  // would.
  dos.set_exec([&](SimDos& d, std::string_view program, std::string_view tail) {
    seen = std::string(program) + " " + std::string(tail);
    d.add_file("\\MADE.BAK", "copy");
    return DosResult{};
  });
  EXPECT_FALSE(dos.exec("C:\\COMMAND.COM", "/C copy A B").failed());
  EXPECT_EQ(seen, "C:\\COMMAND.COM /C copy A B");
  EXPECT_TRUE(dos.exists("\\MADE.BAK"));
  // The failed start is listed as well, with program and tail joined by a bar.
  EXPECT_EQ(dos.execs(),
            (std::vector<std::string>{"C:\\NOSUCH.COM|/C x", "C:\\COMMAND.COM|/C copy A B"}));

  // Without a hook, a program found on the drive runs the installed main,
  // given its tail as the host would hand it over.
  dos.set_exec(nullptr);
  std::string ran;
  // The number after the main limits the tail it is given: of "/C copy A B" only the first four
  // characters, "/C c", arrive. Its return value of 1 is an exit code, so exec itself still
  // succeeds.
  dos.set_program(
      [&](Dos&, std::string_view tail) {
        ran = tail;
        return 1;
      },
      4);
  EXPECT_FALSE(dos.exec("C:\\COMMAND.COM", "/C copy A B").failed());
  EXPECT_EQ(ran, "/C c");
  EXPECT_EQ(dos.exec("C:\\NOSUCH.COM", "/C x").error, kDosFileNotFound);
  // The failed exec passed another tail, "/C x", so an unchanged value shows that the main did not
  // run again.
  EXPECT_EQ(ran, "/C c");

  // Terminate leaves by an exception, so the code after it does not run, as on a real machine. The
  // machine stays usable, and its exit code and log can still be read.
  try {
    dos.terminate(7);
    FAIL() << "terminate returned";
  } catch (const SimTerminated& t) {
    EXPECT_EQ(t.code, 7);
  }
  EXPECT_EQ(dos.terminated(), 7);
  EXPECT_EQ(dos.calls().back().op, Op::kTerminate);
}

// ---- Faults -----------------------------------------------------------------

TEST(SimDosFaults, DosErrorSkipsTheWork) {
  SimDos dos;
  dos.add_file("\\IN.TXT", "keep");
  Fault sharing;
  sharing.dos_error = kDosAccessDenied;
  sharing.extended = kExtSharingViolation;
  // Calls of a kind are counted from 0.
  dos.inject_on(Op::kOpen, 1, sharing);  // the second open
  DosResult first = dos.open("\\IN.TXT", kAccessRead);
  EXPECT_FALSE(first.failed());
  EXPECT_EQ(dos.open("\\IN.TXT", kAccessWrite).error, kDosAccessDenied);
  EXPECT_EQ(dos.extended_error(), kExtSharingViolation);
  EXPECT_EQ(dos.open_handles(), std::vector<uint16_t>{first.value});
  EXPECT_EQ(dos.calls_of(Op::kOpen)[1].error, kDosAccessDenied);

  // By global index; on a call without a DosResult it does nothing.
  dos.inject_at(dos.call_count(), Fault{});
  // The screen write takes the current index and the create takes the next. A default Fault is a
  // DOS error of access denied, which is what the create then returns.
  dos.inject_at(dos.call_count() + 1, Fault{});
  dos.screen_write("\a");
  EXPECT_EQ(dos.bells(), 1);
  EXPECT_EQ(dos.create("\\IN.TXT", 0).error, kDosAccessDenied);
  EXPECT_EQ(dos.file("\\IN.TXT"), "keep");  // not truncated

  Fault full;
  full.dos_error = kDosInvalidFunction;
  // This fault stays after it is used, so both reads fail until the faults are cleared.
  dos.inject_always(Op::kRead, first.value, full);
  uint8_t buf[4];
  EXPECT_TRUE(dos.read(first.value, buf, 4).failed());
  EXPECT_TRUE(dos.read(first.value, buf, 4).failed());
  dos.clear_faults();
  // The file holds four bytes, so a full count shows that the failed reads did not move the
  // position.
  EXPECT_EQ(dos.read(first.value, buf, 4).value, 4);
}

// A short write is no error: the call reports 100 of 512 bytes and stores just those, while the
// log keeps the 512 asked for. A program can notice it only by comparing counts.
TEST(SimDosFaults, ShortWrite) {
  SimDos dos;
  DosResult h = dos.create("\\OUT.TXT", 0);
  Fault fault;
  fault.kind = Fault::Kind::kShortWrite;
  fault.short_count = 100;
  dos.inject_on(Op::kWrite, 0, fault);
  EXPECT_EQ(write_text(dos, h.value, std::string(512, 'y')).value, 100);
  EXPECT_EQ(dos.file("\\OUT.TXT"), std::string(100, 'y'));
  EXPECT_EQ(dos.calls_of(Op::kWrite)[0].count, 512u);
}

// The handler's answer decides how a critical error ends. Ignore and retry let the write go
// through, while fail, abort and a missing handler all return the same error and write nothing.
TEST(SimDosFaults, CriticalAnswers) {
  struct Case {
    std::optional<CriticalAction> action;  // none: no handler installed
    bool written;
    uint16_t error;
  } cases[] = {
      {CriticalAction::kIgnore, true, kDosOk},
      {CriticalAction::kRetry, true, kDosOk},
      {CriticalAction::kFail, false, kDosFailOnInt24},
      {CriticalAction::kAbort, false, kDosFailOnInt24},
      {std::nullopt, false, kDosFailOnInt24},
  };
  for (const auto& c : cases) {
    // A new machine for each answer, so that the fault on write 0 hits the first write each time.
    SimDos dos;
    DosResult h = dos.create("\\OUT.TXT", 0);
    std::vector<CriticalError> seen;
    if (c.action) {
      Vectors v;
      v.critical = [&](const CriticalError& e) {
        seen.push_back(e);
        return *c.action;
      };
      dos.set_vectors(v);
    }
    Fault fault;
    fault.kind = Fault::Kind::kCritical;
    fault.critical.code = kCritWriteProtect;
    fault.critical.writing = true;
    dos.inject_on(Op::kWrite, 0, fault);
    DosResult r = write_text(dos, h.value, "abc");
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(dos.file("\\OUT.TXT"), c.written ? "abc" : "");
    // The extended error is kept even when the answer lets the write succeed.
    EXPECT_EQ(dos.extended_error(), 0x13);  // write-protect
    if (c.action) {
      // Holds for retry too: the fault is used up by the first attempt, so the second raises no
      // critical error.
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_TRUE(seen[0].writing);
      EXPECT_EQ(seen[0].code, kCritWriteProtect);
    }
  }
}

// What the program's handlers throw, as far as the machine can tell.
struct Raised {
  int code;
};

// Handlers may leave a call by throwing. The call must already be in the log by then, must not
// have changed the file, and must leave its handle open and usable.
TEST(SimDosFaults, ThrowingHandlersLeaveTheMachineSound) {
  SimDos dos;
  dos.add_file("\\OUT.TXT", "before");
  DosResult h = dos.open("\\OUT.TXT", kAccessWrite);
  Vectors v;
  v.critical = [&](const CriticalError&) -> CriticalAction {
    dos.version();  // a handler may call DOS again
    throw Raised{71};
  };
  v.divide = [](bool in_step) {
    EXPECT_TRUE(in_step);
    throw Raised{11};
  };
  v.overflow = [](bool) {};
  dos.set_vectors(v);
  Fault crit;
  crit.kind = Fault::Kind::kCritical;
  crit.critical.code = kCritNotReady;
  dos.inject_on(Op::kWrite, 0, crit);
  try {
    // This write would empty the file, since the position is 0, so finding "before" afterwards
    // proves the work was not done.
    dos.write(h.value, nullptr, 0);
    FAIL() << "no throw";
  } catch (const Raised& e) {
    EXPECT_EQ(e.code, 71);
  }
  const auto& log = dos.calls();
  ASSERT_GE(log.size(), 2u);
  // The version call made inside the handler comes after the write in the log, which puts the
  // write second from the end.
  EXPECT_EQ(log[log.size() - 2].op, Op::kWrite);  // logged before the handler ran
  EXPECT_EQ(log.back().op, Op::kVersion);
  EXPECT_EQ(dos.file("\\OUT.TXT"), "before");
  EXPECT_EQ(dos.open_handles(), std::vector<uint16_t>{h.value});
  EXPECT_EQ(dos.extended_error(), 0x15);  // not ready

  Fault divide;
  divide.kind = Fault::Kind::kTrapDivide;
  dos.inject_on(Op::kRead, 0, divide);
  uint8_t b;
  EXPECT_THROW(dos.read(h.value, &b, 1), Raised);
  Fault overflow;
  overflow.kind = Fault::Kind::kTrapOverflow;
  // Index 1 is the second write, because the one that threw was counted too.
  dos.inject_on(Op::kWrite, 1, overflow);
  EXPECT_EQ(write_text(dos, h.value, "after").value, 5);  // the handler returned
  // The earlier calls left the position at 0, so five letters cover "befor" and the last "e"
  // remains.
  EXPECT_EQ(dos.file("\\OUT.TXT"), "aftere");
  EXPECT_FALSE(dos.close(h.value).failed());
}

// ---- Keys and screen --------------------------------------------------------

TEST(SimDosKeys, PauseMarkersBoundFlushes) {
  SimDos dos;
  dos.type_text("ab");
  dos.type_pause();
  dos.type_text("c");
  dos.type_pause();
  dos.type_key(Key{0, 0x48});
  EXPECT_TRUE(dos.key_available());
  EXPECT_EQ(dos.read_key().ch, 'a');
  dos.flush_typeahead();  // drops "b" and the first marker
  // The marker before the last key is still queued but is not counted as a key.
  EXPECT_EQ(dos.keys_left(), 2u);
  EXPECT_TRUE(dos.key_available());
  EXPECT_EQ(dos.read_key().ch, 'c');
  EXPECT_FALSE(dos.key_available());          // at a marker
  EXPECT_EQ(dos.read_key(), (Key{0, 0x48}));  // waits past it
  // With nothing left to type, a read throws instead of waiting for ever.
  EXPECT_THROW(dos.read_key(), SimInputExhausted);

  dos.type_text("xy");
  dos.type_pause();
  dos.type_text("z");
  // Drops "xy" and the marker, then reads the key behind them.
  EXPECT_EQ(dos.flush_and_wait_key(), 'z');
  EXPECT_THROW(dos.flush_and_wait_key(), SimInputExhausted);
  dos.type_text("qq");
  dos.flush_typeahead();  // no marker: all of it
  EXPECT_EQ(dos.keys_left(), 0u);
}

// Traces the cursor on a screen 4 columns wide and 3 rows high. "abcd" fills row 0 and wraps, "ef"
// ends with a return and line feed, and "12" lands on row 2, leaving the cursor in column 2. The
// bell takes no cell.
TEST(SimDosScreen, TeletypeWrapsAndScrolls) {
  SimDos dos;
  dos.set_screen(4, 3);
  dos.screen_write("abcdef\r\n\a12");
  EXPECT_EQ(dos.screen_lines(), (std::vector<std::string>{"abcd", "ef", "12"}));
  EXPECT_EQ(dos.cursor(), (Cursor{2, 2}));
  EXPECT_EQ(dos.bells(), 1);
  dos.screen_write("34");  // fills the bottom row: wraps and scrolls
  EXPECT_EQ(dos.screen_lines(), (std::vector<std::string>{"ef", "1234"}));
  EXPECT_EQ(dos.cursor(), (Cursor{2, 0}));
  // A row is given at full width with its spaces, while screen_lines leaves out trailing spaces
  // and empty rows at the end.
  EXPECT_EQ(dos.screen_row(0), "ef  ");

  dos.screen_put(Cursor{0, 2}, "XYZ");  // clipped, no wrap, cursor stays
  EXPECT_EQ(dos.screen_row(0), "efXY");
  EXPECT_EQ(dos.cursor(), (Cursor{2, 0}));
  dos.scroll_up(0, 1);
  EXPECT_EQ(dos.screen_lines(), (std::vector<std::string>{"1234"}));
  EXPECT_EQ(dos.calls_of(Op::kScreenWrite)[0].text, "abcdef\r\n\a12");
  // Six letters, three control characters and two digits, all counted as sent.
  EXPECT_EQ(dos.calls_of(Op::kScreenWrite)[0].count, 11u);
}

// ---- Power cuts ---------------------------------------------------------------

// What each machine a reboot could find holds at `path` ("-" for nothing).
std::set<std::string> after_cut(const SimDos& dos, std::string_view path) {
  std::set<std::string> found;
  for (const auto& machine : dos.power_cut_outcomes()) {
    found.insert(machine->file(path).value_or("-"));
  }
  return found;
}

// Entry, data and size reach the disk independently of each other, so a cut can leave any mix of
// them until a commit or a disk reset settles it.
TEST(SimDosPowerCut, WhatIsNotCommittedMayBeLostPiecewise) {
  const std::string zeros(5, '\0');
  const std::string nul(1, '\0');
  SimDos dos;
  dos.add_file("\\OLD.TXT", "old data");
  dos.add_file("\\SUB\\KEEP.TXT", "kept");
  EXPECT_EQ(dos.power_cut_outcomes().size(), 1u);  // set up: all on the disk

  // A new file: its entry, data and size each may be lost.
  uint16_t made = dos.create("\\NEW.TXT", 0).value;
  // With the entry lost there is no file. With it kept, a lost size gives an empty file, and a
  // lost data part under the new size gives five zero bytes.
  write_text(dos, made, "hello");
  EXPECT_EQ(after_cut(dos, "\\NEW.TXT"), (std::set<std::string>{"-", "", "hello", zeros}));
  // An existing file cut and written again: old or new data at old or new size.
  uint16_t old = dos.open("\\OLD.TXT", kAccessWrite).value;
  // The cut to nothing and "new" leave 3 bytes against 8 on the disk. Old data at size 3 reads
  // "old", and new data at size 8 is "new" with five zeros.
  write_text(dos, old, "");
  write_text(dos, old, "new");
  EXPECT_EQ(after_cut(dos, "\\OLD.TXT"),
            (std::set<std::string>{"old data", "new", "old", std::string("new") + zeros}));

  // Closing commits nothing.
  dos.close(old);
  EXPECT_EQ(after_cut(dos, "\\OLD.TXT").size(), 4u);

  // A commit puts the file on the disk, and every entry of its folder, but
  // not another file's data.
  uint16_t other = dos.create("\\OTHER.TXT", 0).value;
  write_text(dos, other, "x");
  uint16_t sub = dos.create("\\SUB\\SUBNEW.TXT", 0).value;
  EXPECT_FALSE(dos.commit(made).failed());
  EXPECT_EQ(after_cut(dos, "\\NEW.TXT"), (std::set<std::string>{"hello"}));
  // The name is now certain, as it lies in the same folder as the committed file, so "-" has gone
  // from the set. Data and size are still open.
  EXPECT_EQ(after_cut(dos, "\\OTHER.TXT"), (std::set<std::string>{"", "x", nul}));
  EXPECT_EQ(after_cut(dos, "\\SUB\\SUBNEW.TXT"), (std::set<std::string>{"-", ""}));
  EXPECT_EQ(after_cut(dos, "\\SUB\\KEEP.TXT"), (std::set<std::string>{"kept"}));

  // A commit that fails puts nothing there.
  dos.inject_on(Op::kCommit, 1, Fault{Fault::Kind::kDosError, kDosInvalidHandle});
  EXPECT_TRUE(dos.commit(other).failed());
  EXPECT_EQ(after_cut(dos, "\\OTHER.TXT"), (std::set<std::string>{"", "x", nul}));

  // A disk reset puts everything there.
  dos.disk_reset();
  EXPECT_EQ(dos.power_cut_outcomes().size(), 1u);
  EXPECT_EQ(after_cut(dos, "\\OLD.TXT"), (std::set<std::string>{"new"}));
  EXPECT_EQ(after_cut(dos, "\\SUB\\SUBNEW.TXT"), (std::set<std::string>{""}));
  dos.close(made);
  dos.close(other);
  dos.close(sub);
}

// Once the power is cut, the outcomes are fixed at that moment, and later calls on the old machine
// cannot alter them.
TEST(SimDosPowerCut, TheCutStopsTheCallAndFixesWhatTheRebootFinds) {
  SimDos dos;
  dos.add_file("\\A.TXT", "a");
  dos.add_link("\\B.TXT", "\\A.TXT");
  // Also makes the folder, which is looked for again after the reboot.
  dos.set_cwd("WORK");
  uint16_t h = dos.open("\\A.TXT", kAccessWrite).value;
  write_text(dos, h, "");
  Fault cut;
  cut.kind = Fault::Kind::kPowerCut;
  dos.inject_on(Op::kWrite, 1, cut);
  EXPECT_THROW(write_text(dos, h, "never"), SimPowerCut);
  EXPECT_EQ(dos.calls().back().op, Op::kWrite);
  // What runs after the cut changes nothing the reboot finds.
  write_text(dos, h, "after");
  // Without the cut, this commit would leave a single outcome.
  dos.commit(h);
  // The cut file was "a" on the disk and empty in memory. Old data at the old size is "a", new
  // data at the old size is one zero byte, and the new size is always empty.
  EXPECT_EQ(after_cut(dos, "\\A.TXT"), (std::set<std::string>{"a", "", std::string(1, '\0')}));

  for (const auto& machine : dos.power_cut_outcomes()) {
    // A rebooted machine starts with no handles and an empty log, but keeps folders and links.
    EXPECT_TRUE(machine->open_handles().empty());
    EXPECT_EQ(machine->call_count(), 0u);
    FileId a, b;  // a link stays one file
    EXPECT_TRUE(machine->path_identity("\\A.TXT", &a) && machine->path_identity("\\B.TXT", &b));
    EXPECT_EQ(a, b);
    EXPECT_TRUE(machine->exists("C:\\WORK"));
    EXPECT_TRUE(machine->power_cut_outcomes().size() == 1u);  // all of it on the disk
  }
}

}  // namespace
}  // namespace vt
