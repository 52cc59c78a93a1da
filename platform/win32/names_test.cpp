#include "platform/win32/names.h"

#include "gtest/gtest.h"

namespace vt {
namespace {

// A working folder whose name has a letter CP437 lacks (Cyrillic).
WindowsDirectory cyrillic_cwd() {
  return *windows_directory(u"D:\\Data\\\u0414\u0430\u043D\u043D\u044B\u0435");
}

TEST(WindowsNames, CurrentDirectoryAsDosSeesIt) {
  std::optional<WindowsDirectory> d = windows_directory(u"c:\\Users\\Jos\u00E9\\");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->drive, 2);
  EXPECT_EQ(d->dos, "Users\\Jos\x82");
  std::optional<WindowsDirectory> root = windows_directory(u"E:\\");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->drive, 4);
  EXPECT_EQ(root->dos, "");
  EXPECT_EQ(cyrillic_cwd().dos, "Data\\??????");
  EXPECT_FALSE(windows_directory(u"\\\\server\\share\\folder"));
}

TEST(WindowsNames, HostPaths) {
  const WindowsDirectory cwd = cyrillic_cwd();
  struct Case {
    const char* dos;
    bool reading;
    std::u16string host;
  };
  const Case cases[] = {
      // Under the working folder, by the folder's host name.
      {"D:\\Data\\??????\\POINTS.TXT", true,
       u"D:\\Data\\\u0414\u0430\u043D\u043D\u044B\u0435\\POINTS.TXT"},
      {"d:/data/??????"
       "/sub/a.bak",
       false, u"D:\\Data\\\u0414\u0430\u043D\u043D\u044B\u0435\\sub\\a.bak"},
      // Elsewhere, as spelt, CP437 letters as their characters.
      {"D:\\Data\\X.TXT", true, u"D:\\Data\\X.TXT"},
      {"D:\\Data\\??????X\\A", true, u"D:\\Data\\??????X\\A"},
      {"C:\\CAF\x90\\A.TXT", true, u"C:\\CAF\u00C9\\A.TXT"},
      {"C:\\A\\\\B", true, u"C:\\A\\B"},
      {"A.TXT", true, u"A.TXT"},
      // The devices, in any folder.
      {"C:\\TMP\\nul", false, u"NUL"},
      {"D:\\Data\\??????\\CON", true, u"CONIN$"},
      {"CON", false, u"CONOUT$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(windows_path(c.dos, cwd, c.reading), c.host);
  }
}

// Windows' own device names, which the program must never open as files.
TEST(WindowsNames, NamesOnlyTheHostTakesAsDevices) {
  for (const char* name : {"COM1.TXT", "aux.txt", "C:\\DATA\\LPT1.DAT", "PRN", "com9", "AUX",
                           "NUL.TXT", "CON.BAK", "COM1 .TXT", "conin$"}) {
    EXPECT_TRUE(host_device_name(name)) << name;
  }
  for (const char* name : {"NUL", "C:\\X\\con", "COM10.TXT", "COMA.TXT", "AUXX.TXT", "POINTS.TXT",
                           "COM1\\POINTS.TXT", "LPT.TXT"}) {
    EXPECT_FALSE(host_device_name(name)) << name;
  }
}

TEST(WindowsNames, LongPathsTakeTheLongForm) {
  WindowsDirectory cwd = *windows_directory(u"C:\\" + std::u16string(250, u'd'));
  std::u16string host = windows_path("C:\\" + std::string(250, 'D') + "\\POINTS.TXT", cwd, true);
  // Built in place: gcc 12's -O3 warns, wrongly, of an overflow in the sum
  // of temporaries.
  std::u16string expected = u"\\\\?\\C:\\";
  expected.append(250, u'd').append(u"\\POINTS.TXT");
  EXPECT_EQ(host, expected);
  EXPECT_EQ(windows_path("C:\\SHORT\\A.TXT", cwd, true), u"C:\\SHORT\\A.TXT");
}

TEST(WindowsNames, TextBothWays) {
  EXPECT_EQ(cp437_to_utf16("\x82t\xC9"), u"\u00E9t\u2554");
  bool exact = false;
  EXPECT_EQ(utf16_to_cp437(u"\u00E9t\u2554", &exact), "\x82t\xC9");
  EXPECT_TRUE(exact);
  // A character outside the code page is one "?", a pair of halves too.
  EXPECT_EQ(utf16_to_cp437(u"a\u20ACb\U0001F600c", &exact), "a?b?c");
  EXPECT_FALSE(exact);
}

TEST(WindowsNames, CommandLineTail) {
  EXPECT_EQ(command_line_tail(u"vortelan.exe DATA.TXT"), u"DATA.TXT");
  EXPECT_EQ(command_line_tail(u"\"C:\\Program Files\\vt\\vortelan.exe\"  a b "), u"a b ");
  EXPECT_EQ(command_line_tail(u"C:\\vt\\vortelan.exe"), u"");
  EXPECT_EQ(command_line_tail(u"\"C:\\My Tools\"\\vortelan.exe\t\"x y\""), u"\"x y\"");
}

TEST(WindowsNames, CommandLineArgumentsJoined) {
  struct Case {
    std::u16string_view line;
    std::u16string_view tail;
  };
  const Case cases[] = {
      {u"vortelan.exe DATA.TXT", u"DATA.TXT"},
      {u"C:\\vt\\vortelan.exe", u""},
      {u"vortelan.exe   ", u""},
      // cmd.exe hands "vortelan POINTS.TXT > log.txt" over with the blank
      // before ">"; a batch line keeps its trailing blank.
      {u"vortelan  POINTS.TXT ", u"POINTS.TXT"},
      {u"vortelan\tPOINTS.TXT\t", u"POINTS.TXT"},
      // Explorer's "Copy as path" quotes.
      {u"vortelan \"POINTS.TXT\"", u"POINTS.TXT"},
      {u"vortelan \"C:\\My Data\\POINTS.TXT\"", u"C:\\My Data\\POINTS.TXT"},
      {u"vortelan SUB\\POINTS.TXT", u"SUB\\POINTS.TXT"},
      {u"vortelan \"SUB\\\\\"", u"SUB\\"},  // 2n backslashes before a quote: n
      {u"vortelan A\\\"B", u"A\"B"},        // 2n+1: n and the quote itself
      {u"vortelan \"A\"\"B\"", u"A\"B"},    // "" inside quotes
      {u"vortelan \"x y", u"x y"},          // an unclosed quote runs to the end
      {u"\"C:\\Program Files\\vt\\vortelan.exe\"  a   b ", u"a b"},
      {u"\"C:\\My Tools\"\\vortelan.exe\t\"x y\"", u"x y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    EXPECT_EQ(command_line_arguments(c.line), c.tail);
  }
}

}  // namespace
}  // namespace vt
