/*
 * Checks how DOS paths turn into host paths and back. Real files and folders are laid out in a
 * scratch working folder, because the lookup has to find the host's own spelling of each
 * component. A codec goes with each call: an empty one where only the path rules matter, a small
 * two-way one where characters are converted. A name that is not there keeps its spelling; the
 * tests expect no path at all for drives other than C: and for names that fit several entries
 * equally.
 */
#include "platform/posix/names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "platform/posix/scratch_cwd.h"

namespace vt {
namespace {

// A scratch folder that is the working directory while a test runs.
class HostNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.enter(scratch_pattern("vtn")));
    dir_ = scratch_.dir;
  }
  void TearDown() override { ASSERT_TRUE(scratch_.leave()); }
  // ASSERT macros need a function returning void, and on failure they leave only this helper, not
  // the calling test. A file already there keeps its contents.
  static void touch(const std::string& path) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
  }
  static void mkdir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }
  static bool distinct_names_kept(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      struct stat st;
      if (::stat(n, &st) != 0) return false;
    }
    return true;
  }
  // The scratch folder as drive C: names it.
  std::string dos_dir() const { return dos_path_of(dir_, NameCodec{}); }

  std::string dir_;
  ScratchCwd scratch_;
};

// A stand-in for the CP437 tables: byte 82h is "é", nothing else above 7Fh
// has a CP437 form.
NameCodec e_acute_codec() {
  // The first function turns DOS bytes into host text and the second goes back. Bytes other than
  // 82h pass through the first unchanged, 90h included.
  return {[](std::string_view b) {
            std::string out;
            for (char c : b) out += (c == '\x82') ? std::string("\xC3\xA9") : std::string(1, c);
            return out;
          },
          [](std::string_view h) -> std::optional<std::string> {
            std::string out;
            for (size_t i = 0; i < h.size(); ++i) {
              // A match takes two bytes, so the extra step skips the second. A lone C3h at the end
              // does not match and falls to the next branch.
              if (h.substr(i, 2) == "\xC3\xA9") {
                out += '\x82';
                ++i;
              } else if (static_cast<unsigned char>(h[i]) >= 0x80) {
                // One character without a form refuses the whole text; the caller chooses what to
                // do then, as the folder-name and command-line tests show.
                return std::nullopt;
              } else {
                out += h[i];
              }
            }
            return out;
          }};
}

TEST_F(HostNamesTest, FindsEachComponentIgnoringCase) {
  mkdir("Work");
  touch("Work/Data.txt");
  NameCodec plain;
  EXPECT_EQ(host_path("WORK\\DATA.TXT", plain), "Work/Data.txt");
  EXPECT_EQ(host_path("work/data.TXT", plain), "Work/Data.txt");
  EXPECT_EQ(host_path(dos_dir() + "\\WORK\\DATA.TXT", plain), dir_ + "/Work/Data.txt");
  // Dropping "C:" leaves a path that starts with a backslash, which still counts from the root.
  EXPECT_EQ(host_path(dos_dir().substr(2) + "\\WORK\\DATA.TXT", plain), dir_ + "/Work/Data.txt");
}

TEST_F(HostNamesTest, ExactSpellingWinsAndTwoOtherMatchesNameNoFile) {
  touch("readme");
  touch("ReadMe");
  touch("README");
  if (!distinct_names_kept({"readme", "ReadMe", "README"}))
    GTEST_SKIP() << "case-blind file system";
  NameCodec plain;
  EXPECT_EQ(host_path("ReadMe", plain), "ReadMe");
  EXPECT_EQ(host_path("readme", plain), "readme");
  EXPECT_EQ(host_path("rEADME", plain), std::nullopt);
  // host_path gives no path here; host_lookup also tells why: three entries match and none is
  // spelt exactly so.
  EXPECT_EQ(host_lookup("rEADME", plain, {}).error, HostLookup::kAmbiguous);
  EXPECT_EQ(host_lookup("SUB\\rEADME", plain, {}).error, HostLookup::kNone);  // not there: as spelt
  mkdir("b");
  mkdir("B");
  touch("B/x");
  touch("b/x");
  EXPECT_EQ(host_path("b\\X", plain), "b/x");  // exact folder wins although "B" sorts first
}

TEST_F(HostNamesTest, NameNotThereKeepsItsSpelling) {
  mkdir("Work");
  NameCodec plain;
  // Only the part that exists takes the host's spelling: WORK becomes Work, while the new file
  // name stays as given.
  EXPECT_EQ(host_path("WORK\\data.BAK", plain), "Work/data.BAK");
  EXPECT_EQ(host_path("NODIR\\SUB\\X.TXT", plain), "NODIR/SUB/X.TXT");
  // Dot components are kept, not resolved, and the lookup goes on past them: the last WORK is
  // still found as Work.
  EXPECT_EQ(host_path("WORK\\..\\.\\WORK", plain), "Work/.././Work");
}

TEST_F(HostNamesTest, DrivesAndRoot) {
  NameCodec plain;
  EXPECT_EQ(host_path("D:\\X", plain), std::nullopt);
  EXPECT_EQ(host_path("a:X", plain), std::nullopt);
  EXPECT_EQ(host_path("c:\\", plain), "/");
  // A bare drive means its current directory, whereas the backslash above makes it the root.
  EXPECT_EQ(host_path("C:", plain), ".");
  EXPECT_EQ(host_path("/USR", plain), "/usr");
}

TEST_F(HostNamesTest, DeviceNamesInAnyFolder) {
  NameCodec plain;
  touch("nul.txt");
  EXPECT_EQ(host_path("NUL", plain), "/dev/null");
  // The folders need not exist, since the device name decides alone.
  EXPECT_EQ(host_path("C:\\ANY\\WHERE\\nul", plain), "/dev/null");
  EXPECT_EQ(host_path("Con", plain), "/dev/tty");
  // With an extension the name is an ordinary file, and as a folder, in the next check, it is no
  // device either.
  EXPECT_EQ(host_path("NUL.TXT", plain), "nul.txt");
  EXPECT_EQ(host_path("NUL\\X", plain), "NUL/X");
}

TEST_F(HostNamesTest, Cp437NamesBecomeHostCharacters) {
  NameCodec codec = e_acute_codec();
  mkdir("Caf\xC3\xA9");
  touch("Caf\xC3\xA9/\xC3\xA9t\xC3\xA9.txt");
  // Accented letters match by conversion, and ASCII letters by ignoring case: 82h T 82h finds the
  // lower-case "t" between two accents.
  EXPECT_EQ(host_path("CAF\x82\\\x82T\x82.TXT", codec), "Caf\xC3\xA9/\xC3\xA9t\xC3\xA9.txt");
  EXPECT_EQ(host_path("CAF\x82\\NEW\x82.BAK", codec), "Caf\xC3\xA9/NEW\xC3\xA9.BAK");
  // Upper-casing touches ASCII letters only: CP437 90h is not 82h.
  EXPECT_EQ(host_path("CAF\x90", codec), "CAF\x90");
}

TEST_F(HostNamesTest, WorkingDirectoryInDosForm) {
  NameCodec codec = e_acute_codec();
  // The result has no drive or leading separator, so the root comes out empty.
  EXPECT_EQ(dos_directory("/", codec), "");
  EXPECT_EQ(dos_directory("/tmp/Caf\xC3\xA9/x", codec), "tmp\\Caf\x82\\x");
  EXPECT_EQ(dos_path_of("/usr/lib/vtcommand", codec), "C:\\usr\\lib\\vtcommand");
  // A folder name with no CP437 form is kept as the host spells it, and
  // maps back to that folder.
  std::string cjk = "\xE6\x97\xA5";
  mkdir(cjk);
  touch(cjk + "/F");
  std::string dos = dos_directory(dir_ + "/" + cjk, codec);
  // The last 4 bytes are the backslash and the folder name's 3 UTF-8 bytes, unconverted.
  EXPECT_EQ(dos.substr(dos.size() - 4), "\\" + cjk);
  EXPECT_EQ(host_path("C:\\" + dos + "\\f", codec), dir_ + "/" + cjk + "/F");
}

TEST(HostText, CommandLineCharactersWithoutCp437FormBecomeQuestionMarks) {
  NameCodec codec = e_acute_codec();
  EXPECT_EQ(text_to_dos("data.txt", codec), "data.txt");
  EXPECT_EQ(text_to_dos("\xC3\xA9t\xC3\xA9", codec), "\x82t\x82");
  // The three-byte character gives one question mark, and the accented letter after it still
  // converts.
  EXPECT_EQ(text_to_dos("a\xE6\x97\xA5\xC3\xA9", codec), "a?\x82");
  // Bytes that form no whole character, such as a stray FFh or a cut-off C3h, give one question
  // mark each.
  EXPECT_EQ(text_to_dos("x\xFF\xC3", codec), "x??");
  // An empty codec converts nothing, so even this byte passes through.
  EXPECT_EQ(text_to_dos("\xFF", NameCodec{}), "\xFF");
}

}  // namespace
}  // namespace vt
