/*
 * Checks the POSIX machine through the DOS interface against real host state: files, permission
 * bits, signals, environment variables, a socket and a child program. The start tests build a
 * machine straight from an argument list, while the fixture tests first enter a scratch folder and
 * then make their machine there. Files are often set up or inspected through host calls and
 * reached through DOS names, so that each side confirms the other. Environment variables, the
 * umask and the working directory belong to the whole process, so a test that changes one puts it
 * back.
 */
#include "platform/posix/machine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/posix/names.h"
#include "platform/posix/scratch_cwd.h"

namespace vt {
namespace {

// Builds an argv whose pointers lead into `args`, which this function owns and destroys on return;
// they are good only during the call to make_posix_dos. The closing null is not counted in argc.
std::unique_ptr<Dos> make(std::vector<std::string> args, size_t tail_max = kCommandTailMax) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return make_posix_dos(static_cast<int>(args.size()), argv.data(), tail_max);
}

// Files in a scratch folder that is the working directory.
class PosixDosTest : public ::testing::Test {
 protected:
  // The scratch folder is entered before the machine is made, because the working directory is
  // part of what makes up the machine.
  void SetUp() override {
    ASSERT_TRUE(scratch_.enter(scratch_pattern("vtp")));
    dir_ = scratch_.dir;
    dos_ = make({"vortelan"});
  }
  // The machine goes first, while its folder is still the working directory.
  void TearDown() override {
    dos_.reset();
    ASSERT_TRUE(scratch_.leave());
  }
  std::string dos_dir() const { return dos_path_of(dir_, NameCodec{}); }
  // The length is cast to 16 bits, so `bytes` must stay below 65536: that size would wrap to 0,
  // and a 0-byte write cuts the file.
  uint16_t write(uint16_t h, std::string_view bytes) {
    DosResult r =
        dos_->write(h, reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()));
    EXPECT_FALSE(r.failed());
    return r.value;
  }
  std::string read_all(uint16_t h) {
    std::string out;
    // A buffer this small makes longer contents take several reads; 11 bytes would come as 7, then
    // 4, then the 0 that ends the loop.
    uint8_t buf[7];
    for (;;) {
      DosResult r = dos_->read(h, buf, sizeof buf);
      EXPECT_FALSE(r.failed());
      // EXPECT_FALSE does not leave the function, so a failed read must return here or the loop
      // could go on forever.
      if (r.failed() || r.value == 0) return out;
      out.append(reinterpret_cast<char*>(buf), r.value);
    }
  }

  std::string dir_;
  ScratchCwd scratch_;
  std::unique_ptr<Dos> dos_;
};

TEST(PosixDosStart, CommandTailFromArguments) {
  EXPECT_EQ(make({"vortelan", "data.txt"})->command_tail(), "data.txt\r");
  EXPECT_EQ(make({"vortelan", "a", "b  c"})->command_tail(), "a b  c\r");
  EXPECT_EQ(make({"vortelan"})->command_tail(), "\r");
  std::string tail = make({"vortelan", std::string(200, 'x')})->command_tail();
  // The 200 characters are cut to 126, and the carriage return comes on top of that limit.
  EXPECT_EQ(tail, std::string(126, 'x') + "\r");
  // The interpreter's tail holds "/C " and the longest command.
  tail = make({"vtcommand", "/C", std::string(130, 'y')}, kInterpreterTailMax)->command_tail();
  // "/C " takes 3 of the 127 characters, which leaves 124 of the 130 given.
  EXPECT_EQ(tail, "/C " + std::string(124, 'y') + "\r");
}

TEST(PosixDosStart, CommandTailInCp437UnderAUtf8Locale) {
  const char* saved = std::getenv("LC_ALL");
  // Copied, because the setenv below may invalidate the pointer getenv gave.
  std::string keep = saved ? saved : "";
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // A host may lack the C.UTF-8 locale, in which case the conversions are not checked.
  if (host_charset_is_utf8()) {
    // The two UTF-8 bytes of the accented letter become the single CP437 byte 0x82. The next
    // name's three-byte character has no place in CP437 and becomes one question mark.
    EXPECT_EQ(make({"vortelan", "caf\xC3\xA9.txt"})->command_tail(), "caf\x82.txt\r");
    EXPECT_EQ(make({"vortelan", "\xE6\x97\xA5.txt"})->command_tail(), "?.txt\r");
  }
  if (saved) {
    ::setenv("LC_ALL", keep.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
  host_charset_is_utf8();
}

// The BIOS wait takes real time, however short.
TEST(PosixDosStart, DelayWaitsAtLeastItsTime) {
  auto dos = make({"vortelan"});
  const auto start = std::chrono::steady_clock::now();
  dos->delay(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(PosixDosStart, SuppliesComspecNamingTheCompanion) {
  const char* saved = std::getenv("COMSPEC");
  std::string keep = saved ? saved : "";
  ::unsetenv("COMSPEC");
  std::vector<std::string> env = make({"vortelan"})->environment();
  int found = 0;
  for (const std::string& e : env) {
    if (e.rfind("COMSPEC=", 0) != 0) continue;
    ++found;
    // The prefix is 11 characters, 8 for "COMSPEC=" and 3 for the drive and root; the ending below
    // is 10.
    EXPECT_EQ(e.substr(0, 11), "COMSPEC=C:\\");
    EXPECT_EQ(e.substr(e.size() - 10), "\\vtcommand");
  }
  // Counting catches a second entry as well as a missing one.
  EXPECT_EQ(found, 1);

  ::setenv("COMSPEC", "/bin/mine", 1);
  found = 0;
  for (const std::string& e : make({"vortelan"})->environment()) {
    if (e.rfind("COMSPEC=", 0) == 0) {
      ++found;
      // A value the host already has passes through unchanged, with no drive or backslashes put
      // in.
      EXPECT_EQ(e, "COMSPEC=/bin/mine");
    }
  }
  EXPECT_EQ(found, 1);
  if (saved) {
    ::setenv("COMSPEC", keep.c_str(), 1);
  } else {
    ::unsetenv("COMSPEC");
  }
}

// The disposition of SIGINT is shared by the process, so it is read back with a null new action,
// which queries without changing it. Turning checking on again also leaves the default for later
// tests.
TEST(PosixDosStart, BreakCheckingIgnoresSigintWhileOff) {
  auto dos = make({"vortelan"});
  struct sigaction sa;
  EXPECT_TRUE(dos->get_break_check());
  dos->set_break_check(false);
  EXPECT_FALSE(dos->get_break_check());
  ::sigaction(SIGINT, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_IGN);
  dos->set_break_check(true);
  ::sigaction(SIGINT, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_DFL);
}

TEST_F(PosixDosTest, CreateWriteReadAndCutAtZeroByteWrite) {
  DosResult c = dos_->create("new.TXT", 0);
  ASSERT_FALSE(c.failed());
  EXPECT_EQ(write(c.value, "hello world"), 11u);
  EXPECT_FALSE(dos_->close(c.value).failed());
  EXPECT_EQ(slurp("new.TXT"), "hello world");

  // Opening for writing keeps the contents until the 0-byte write.
  DosResult w = dos_->open("NEW.TXT", kAccessWrite);
  ASSERT_FALSE(w.failed());
  EXPECT_EQ(slurp("new.TXT"), "hello world");
  EXPECT_EQ(write(w.value, "HE"), 2u);
  // The cut falls at the file position. After "HE" that is 2, so the "llo world" still behind it
  // goes.
  EXPECT_EQ(write(w.value, ""), 0u);
  EXPECT_FALSE(dos_->commit(w.value).failed());
  dos_->close(w.value);
  EXPECT_EQ(slurp("new.TXT"), "HE");

  DosResult r = dos_->open(dos_dir() + "\\NEW.TXT", kAccessRead);
  ASSERT_FALSE(r.failed());
  EXPECT_EQ(read_all(r.value), "HE");
  dos_->close(r.value);
}

// The same case as the Win32 machine's, in the host's own rights: an older
// backup open to all is wider than a private input until it is given the
// input's rights (its bits less the umask, as cp gives them).
TEST_F(PosixDosTest, WiderRightsAndTheirCopy) {
  for (const char* name : {"DATA.TXT", "OPEN.BAK"}) {
    DosResult made = dos_->create(name, 0);
    ASSERT_FALSE(made.failed());
    dos_->close(made.value);
  }
  // The modes are set outright, so the comparison does not depend on the umask in force when the
  // files were created.
  ASSERT_EQ(::chmod("DATA.TXT", 0600), 0);
  ASSERT_EQ(::chmod("OPEN.BAK", 0644), 0);
  DosResult input = dos_->open("DATA.TXT", kAccessRead);
  DosResult backup = dos_->open("OPEN.BAK", kAccessReadWrite);
  ASSERT_FALSE(input.failed());
  ASSERT_FALSE(backup.failed());
  // 0644 lets group and others read, which 0600 does not; the opposite comparison must be false.
  EXPECT_TRUE(dos_->wider_rights(backup.value, input.value));
  EXPECT_FALSE(dos_->wider_rights(input.value, backup.value));
  EXPECT_FALSE(dos_->copy_rights(input.value, backup.value).failed());
  EXPECT_FALSE(dos_->wider_rights(backup.value, input.value));
  // The umask can be read only by setting it, so it is set to 0 and put back at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat("OPEN.BAK", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600 & ~mask);
  dos_->close(input.value);
  dos_->close(backup.value);
}

TEST_F(PosixDosTest, OpenFailuresInDosCodes) {
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  spit("file", "x");
  struct Case {
    const char* path;
    uint16_t error;
  } cases[] = {
      {"MISSING.TXT", kDosFileNotFound}, {"NODIR\\X.TXT", kDosPathNotFound},
      {"FILE\\X.TXT", kDosPathNotFound}, {"SUB", kDosAccessDenied},
      {"D:\\X.TXT", kDosPathNotFound},
  };
  // A missing last name gives file not found, while a missing folder, a plain file used as a
  // folder, or drive D gives path not found. Opening a folder itself is access denied. The
  // extended error must repeat the code of the latest failure.
  for (const Case& c : cases) {
    DosResult r = dos_->open(c.path, kAccessRead);
    EXPECT_EQ(r.error, c.error) << c.path;
    EXPECT_EQ(dos_->extended_error(), c.error) << c.path;
  }
  EXPECT_EQ(dos_->create("NODIR\\X.TXT", 0).error, kDosPathNotFound);
  EXPECT_EQ(dos_->create("SUB", 0).error, kDosAccessDenied);
}

TEST_F(PosixDosTest, DeviceInformation) {
  spit("file", "x");
  DosResult f = dos_->open("FILE", kAccessRead);
  ASSERT_FALSE(f.failed());
  EXPECT_EQ(dos_->get_device_info(f.value).value, 0x0002);
  EXPECT_TRUE(dos_->set_device_info(f.value, kDevRaw).failed());
  dos_->close(f.value);

  // No folder SUB is made in this test: the device name is recognised whatever folder stands
  // before it, and in lower case too.
  DosResult n = dos_->open("SUB\\nul", kAccessWrite);
  ASSERT_FALSE(n.failed());
  EXPECT_EQ(dos_->get_device_info(n.value).value, kDevCharacter | kDevNul);
  EXPECT_FALSE(dos_->set_device_info(n.value, kDevCharacter | kDevRaw).failed());
  // kDevNul was not among the bits set, yet it stays: setting the raw bit does not change which
  // device the handle is.
  EXPECT_EQ(dos_->get_device_info(n.value).value, kDevCharacter | kDevNul | kDevRaw);
  EXPECT_EQ(write(n.value, "gone"), 4u);
  dos_->close(n.value);
  EXPECT_EQ(dos_->get_device_info(n.value).error, kDosInvalidHandle);
}

// A symbolic link is followed to its target and a hard link is the same file under another name,
// so both match the identity of the open handle.
TEST_F(PosixDosTest, IdentityFollowsLinks) {
  spit("target", "x");
  ASSERT_EQ(::symlink("target", "link"), 0);
  ASSERT_EQ(::link("target", "hard"), 0);
  DosResult h = dos_->open("TARGET", kAccessRead);
  ASSERT_FALSE(h.failed());
  FileId a, b, c;
  ASSERT_TRUE(dos_->handle_identity(h.value, &a));
  ASSERT_TRUE(dos_->path_identity("LINK", &b));
  ASSERT_TRUE(dos_->path_identity("hard", &c));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_FALSE(dos_->path_identity("NOTHING", &b));
  dos_->close(h.value);
}

// Every call on a name in the held folder reaches that folder, though
// another program renames it and makes a new one in its place; it is read
// once, and what the machine itself makes and removes in it keeps that
// reading true. Holding another folder lets the first go.
TEST_F(PosixDosTest, AHeldFolderIsTheOneItsNamesReach) {
  ASSERT_EQ(::mkdir("work", 0755), 0);
  spit("work/Data.Txt", "data");
  EXPECT_EQ(dos_->hold_folder("NONE").error, kDosPathNotFound);
  ASSERT_FALSE(dos_->hold_folder("WORK").failed());
  // From here the host name "work" leads to a new, empty folder, while the held one is "moved".
  // Finding the 4 bytes of "data" shows which of them the machine uses.
  ASSERT_EQ(::rename("work", "moved"), 0);
  ASSERT_EQ(::mkdir("work", 0755), 0);
  FileFacts facts;
  ASSERT_FALSE(dos_->name_facts("WORK\\DATA.TXT", &facts).failed());
  EXPECT_EQ(facts.length, 4u);
  DosResult made = dos_->create_new("WORK\\NEW.VTJ", 0);
  ASSERT_FALSE(made.failed());
  dos_->close(made.value);
  struct stat st;
  EXPECT_EQ(::stat("moved/NEW.VTJ", &st), 0);
  EXPECT_NE(::stat("work/NEW.VTJ", &st), 0);
  // Made by another program after the reading: not searched for, so the
  // name still reaches the one file it reached.
  spit("moved/data.txt", "other");
  EXPECT_FALSE(dos_->name_facts("WORK\\DATA.TXT", &facts).failed());
  // The newcomer holds 5 bytes, so a length of 4 tells the two files apart.
  EXPECT_EQ(facts.length, 4u);
  std::vector<std::string> names;
  ASSERT_FALSE(dos_->folder_names("WORK", &names).failed());
  // Sorted because the order of the names is not part of what is checked.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Data.Txt", "NEW.VTJ"}));
  ASSERT_FALSE(dos_->remove("WORK\\NEW.VTJ").failed());
  EXPECT_NE(::stat("moved/NEW.VTJ", &st), 0);
  ASSERT_FALSE(dos_->folder_names("WORK", &names).failed());
  EXPECT_EQ(names, (std::vector<std::string>{"Data.Txt"}));
  ASSERT_FALSE(dos_->hold_folder("C:.").failed());
  // With the first folder let go, WORK is looked up afresh and reaches the empty replacement.
  EXPECT_EQ(dos_->name_facts("WORK\\DATA.TXT", &facts).error, kDosFileNotFound);
}

TEST_F(PosixDosTest, CurrentDirectory) {
  std::string dir;
  ASSERT_FALSE(dos_->current_directory(0, &dir).failed());
  // The directory comes without drive or leading backslash.
  EXPECT_EQ("C:\\" + dir, dos_dir());
  // Here drives count from 1 with 0 for the current one, so 3 is C and 4 is D; current_drive
  // counts from 0, so C is 2.
  ASSERT_FALSE(dos_->current_directory(3, &dir).failed());
  EXPECT_EQ(dos_->current_directory(4, &dir).error, kDosInvalidDrive);
  EXPECT_EQ(dos_->current_drive(), 2);
}

// Opening a socket fails with ENXIO, a drive that is not ready: the
// critical-error handler is asked, and its answer decides.
TEST_F(PosixDosTest, CriticalErrorGoesToTheHandler) {
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::string path = dir_ + "/sock";
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  int probe = ::open(path.c_str(), O_RDONLY);
  // Saved before close, which may overwrite errno.
  int probe_errno = errno;
  if (probe >= 0) ::close(probe);
  if (probe >= 0 || probe_errno != ENXIO) GTEST_SKIP() << "sockets do not open with ENXIO here";

  // No handler: DOS's answer for the event.
  EXPECT_EQ(dos_->open("SOCK", kAccessRead).error, 19 + kCritNotReady);
  EXPECT_EQ(dos_->extended_error(), 19 + kCritNotReady);

  std::vector<CriticalError> events;
  std::vector<CriticalAction> answers;
  Vectors v;
  // Each call uses up one answer, so `answers` must hold at least as many as the calls expected:
  // front() on an empty vector is undefined. Capturing by reference lets the later case refill it
  // without setting the vectors again.
  v.critical = [&](const CriticalError& e) {
    events.push_back(e);
    CriticalAction a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  dos_->set_vectors(v);
  answers = {CriticalAction::kRetry, CriticalAction::kRetry};
  EXPECT_EQ(dos_->open("sock", kAccessWrite).error, kDosFailOnInt24);
  ASSERT_EQ(events.size(), 2u);  // asked again after the one retry, then failed
  EXPECT_EQ(events[0].code, kCritNotReady);
  EXPECT_TRUE(events[0].writing);
  EXPECT_FALSE(events[0].character_device);
  EXPECT_EQ(events[0].drive, 2);

  events.clear();
  answers = {CriticalAction::kIgnore};  // no handle to invent: fails
  EXPECT_EQ(dos_->open("SOCK", kAccessRead).error, kDosFailOnInt24);
  EXPECT_EQ(events.size(), 1u);
  ::close(s);
}

TEST_F(PosixDosTest, ExecRunsTheProgramWithSlashCAndTheCommand) {
  ProgramFolder programs;
  ASSERT_FALSE(programs.dir.empty());
  // The script ends each argument with a bar, which makes the argument boundaries visible. Its
  // output name is relative, so it lands in the scratch folder, the working directory the child
  // inherits.
  spit(programs.path("Prog.sh"), "#!/bin/sh\nprintf '%s|' \"$@\" > args.out\n");
  ASSERT_EQ(::chmod(programs.path("Prog.sh").c_str(), 0755), 0);
  std::string folder = dos_path_of(programs.dir, NameCodec{});
  EXPECT_FALSE(dos_->exec(folder + "\\PROG.SH", "/C copy A.TXT A.BAK>nul").failed());
  // Everything after "/C " arrives as one argument, spaces and ">nul" included; no shell has split
  // or redirected it. A bare "/C" below adds no empty second argument.
  EXPECT_EQ(slurp("args.out"), "/C|copy A.TXT A.BAK>nul|");
  EXPECT_FALSE(dos_->exec(programs.path("Prog.sh"), "/C").failed());  // a host path from the root
  EXPECT_EQ(slurp("args.out"), "/C|");

  // A missing folder, a missing file in a real folder, and an existing file that is no program
  // give three different codes.
  EXPECT_EQ(dos_->exec("C:\\NO\\SUCH\\PROG", "/C x").error, kDosPathNotFound);
  EXPECT_EQ(dos_->exec(dos_dir() + "\\NOPROG", "/C x").error, kDosFileNotFound);
  spit("plain", "data");
  EXPECT_EQ(dos_->exec(dos_dir() + "\\PLAIN", "/C x").error, kDosAccessDenied);
}

}  // namespace
}  // namespace vt
