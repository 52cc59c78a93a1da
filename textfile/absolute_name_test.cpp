#include "textfile/absolute_name.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "platform/sim/dos_sim.h"

namespace vt {
namespace {

// The absolute name, or "error N".
std::string upper_or_error(Dos& dos, std::string_view name) {
  try {
    AbsoluteName a = absolute_name(dos, name);
    return a.wildcard ? a.upper + " (wildcard)" : a.upper;
  } catch (const Error& e) {
    return "error " + std::to_string(e.code);
  }
}

struct NameCase {
  std::string name;
  std::string expected;  // upper form, or "error N"
};

TEST(AbsoluteName, Rules) {
  const NameCase cases[] = {
      // Drive, working directory and letter case.
      {"data.txt", "C:\\WORK\\DATA\\DATA.TXT"},
      {"c:data.txt", "C:\\WORK\\DATA\\DATA.TXT"},
      {"c:\\x\\y.txt", "C:\\X\\Y.TXT"},
      {"/x/y", "C:/X/Y"},
      {"\\x/y", "C:\\X/Y"},
      {"d:x", "error 68"},  // relative, and there is no drive D:
      {"d:\\x", "D:\\X"},   // from the root: no directory is asked
      {"1:x", "error 68"},
      {"C:", "C:\\WORK\\DATA\\"},
      // "." and "..".
      {".\\a", "C:\\WORK\\DATA\\A"},
      {"..\\a", "C:\\WORK\\A"},
      {"../../a", "C:\\A"},  // separators go with the components they end
      {"../x/a", "C:\\WORK\\X/A"},
      {"..\\..\\..\\a", "error 64"},
      {"\\..\\a", "error 64"},
      {"sub\\..\\a", "C:\\WORK\\DATA\\A"},
      {"sub\\.\\a", "C:\\WORK\\DATA\\SUB\\A"},
      {"..", "C:\\WORK\\"},
      {"sub\\.", "C:\\WORK\\DATA\\SUB\\"},
      {"...\\a", "error 64"},
      {".x", "error 64"},
      {"a\\.profile", "error 64"},
      {"..x", "error 64"},
      // Eight plus three.
      {"ABCDEFGHIJKL", "C:\\WORK\\DATA\\ABCDEFGH.IJK"},
      {"abcdefghi", "C:\\WORK\\DATA\\ABCDEFGH.I"},
      {"abcdefghijklmnop", "C:\\WORK\\DATA\\ABCDEFGH.IJK"},
      {"ABCDEFGHIJ\\x", "C:\\WORK\\DATA\\ABCDEFGH.IJ\\X"},
      {"LONGFILENAME.TXT", "error 64"},
      {"ABCDEFGHI.X", "error 64"},
      {"ABCDEFGH.TXT", "C:\\WORK\\DATA\\ABCDEFGH.TXT"},
      {"name.text", "C:\\WORK\\DATA\\NAME.TEX"},
      {"a.b.c", "error 64"},
      {"a.", "C:\\WORK\\DATA\\A."},
      // Bytes: blanks and bytes from 80h up pass, NUL ends the name.
      {"a b", "C:\\WORK\\DATA\\A B"},
      {"\x82x\xe9", "C:\\WORK\\DATA\\\x82X\xe9"},
      {std::string("ab\0cd", 5), "C:\\WORK\\DATA\\AB"},
      {"a\x1f", "error 64"},
      {"a\tb", "error 64"},
      // Wildcards are copied and marked.
      {"*.txt", "C:\\WORK\\DATA\\*.TXT (wildcard)"},
      {"a?c", "C:\\WORK\\DATA\\A?C (wildcard)"},
      {"abcdefgh.txt*", "C:\\WORK\\DATA\\ABCDEFGH.TXT (wildcard)"},  // even when dropped
      {"*:\\x", "*:\\X (wildcard)"},                                 // in the drive's place too
  };
  SimDos sim;
  sim.set_cwd("WORK\\DATA");
  for (const auto& c : cases) {
    EXPECT_EQ(upper_or_error(sim, c.name), c.expected) << "name: " << c.name;
  }
}

TEST(AbsoluteName, RefusedBytes) {
  SimDos sim;
  for (char c : std::string("\"+,:;<=>[]|")) {
    EXPECT_EQ(upper_or_error(sim, std::string("ab") + c + "d"), "error 64") << "byte " << c;
  }
}

// DOS is handed the user's letter case, and a relative name stays relative
// to the working directory, ".." into it included.
TEST(AbsoluteName, SpeltFormKeepsTheCaseAndStaysRelative) {
  SimDos sim;
  sim.set_cwd("Work\\Data");
  const std::pair<const char*, const char*> cases[] = {
      {"..\\Sub\\abcdefghijk", "C:..\\Sub\\abcdefgh.ijk"},
      {"data.txt", "C:data.txt"},
      {"c:Sub\\..\\x", "C:x"},
      {"../../y", "C:..\\..\\y"},
      {"..\\..\\Work\\..", "C:..\\..\\"},
      {"C:", "C:"},
      {".\\\\x", "C:.\\\\x"},  // a doubled separator does not make it rooted
      {"c:\\Work\\x", "C:\\Work\\x"},
      {"\\Work/x", "C:\\Work/x"},
  };
  for (const auto& [name, spelt] : cases) {
    AbsoluteName a = absolute_name(sim, name);
    EXPECT_EQ(a.spelt, spelt) << name;
    // Handed back, it is the same name.
    EXPECT_EQ(absolute_name(sim, a.spelt).upper, a.upper) << name;
  }
  EXPECT_EQ(absolute_name(sim, "..\\Sub\\abcdefghijk").upper, "C:\\WORK\\SUB\\ABCDEFGH.IJK");
}

TEST(AbsoluteName, RootDirectoryGetsOneSeparator) {
  SimDos sim;
  EXPECT_EQ(absolute_name(sim, "x.txt").upper, "C:\\X.TXT");
}

TEST(AbsoluteName, MissingCurrentDirectoryIsDeviceUnavailable) {
  SimDos sim;
  sim.inject_on(Op::kCurrentDirectory, 0, Fault{Fault::Kind::kDosError, kDosInvalidDrive});
  EXPECT_EQ(upper_or_error(sim, "x.txt"), "error 68");
}

TEST(AbsoluteName, LimitOf129Characters) {
  SimDos sim;
  // "C:\" and fourteen components of nine: 129 characters.
  std::string name = "\\";
  for (int i = 0; i < 14; ++i) name += "AAAAAAAA\\";
  EXPECT_EQ(upper_or_error(sim, name).size(), 129u);
  EXPECT_EQ(upper_or_error(sim, name + "B"), "error 64");
  // ".." gives back room: only what the name holds at each step counts.
  std::string back = "\\";
  for (int i = 0; i < 13; ++i) back += "AAAAAAAA\\";
  back += "..\\BBBBBBBB\\CCCCCCCC";
  EXPECT_EQ(upper_or_error(sim, back).size(), 128u);
  // The working directory's part does not count, however long, and ".."
  // into it gives the user no more room than a name from the root has.
  std::string dir;
  for (int i = 0; i < 12; ++i) dir += "DDDDDDDD\\";
  sim.set_cwd(dir + "EEEEE");  // 113 characters
  std::string relative;
  for (int i = 0; i < 14; ++i) relative += "AAAAAAAA\\";  // 126: "C:\" and these are 129
  EXPECT_EQ(upper_or_error(sim, relative).size(), 3u + 114 + 126);
  EXPECT_EQ(upper_or_error(sim, relative + "B"), "error 64");
  EXPECT_EQ(upper_or_error(sim, "..\\" + relative).size(), 3u + 108 + 126);
  EXPECT_EQ(upper_or_error(sim, "..\\" + relative + "B"), "error 64");
}

TEST(DeviceName, Codes) {
  const std::pair<const char*, int> cases[] = {
      {"KYBD:", -1}, {"scrn:", -2}, {"Cons:anything", -3}, {"COM1:", -4}, {"com2:", -5},
      {"LPT1:", -6}, {"lpt2:", -7}, {"LPT3:", -8},         {"PIPE:", -9}, {"KYBD", 0},
      {"KYBDX", 0},  {"CON:", 0},   {"LPT4:", 0},          {"CON", 0},    {"xKYBD:", 0},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(device_code(name), code) << name;
}

}  // namespace
}  // namespace vt
