/*
 * Checks the rules on names in two layers. Two tests put tables of names straight to
 * cmd_reads_otherwise and names_cmd. The last forms the backup name and then the copy command on
 * simulated machines, and compares the error code that comes back. Its two machines start out
 * differing only in their answer to interpreter_may_be_cmd, so a name that they treat differently
 * shows the effect of that answer.
 */
#include "convert/cmd_names.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "convert/backup.h"
#include "platform/sim/dos_sim.h"

namespace vt {
namespace {

TEST(CmdNames, WhatCmdWouldReadOtherwise) {
  struct Case {
    std::string_view name;
    bool otherwise;
  };
  // Each part is measured alone: LPT1:DATA is nine characters, but the colon splits it into four
  // and four, so nothing is cut. A doubled separator counts only at the start of a name; further
  // on it just makes an empty part.
  const Case cases[] = {
      {"POINTS.TXT", false},
      {"ABCDEFGH.IJK", false},
      {"C:\\DATA\\POINTS.TXT", false},
      {"..\\UP\\.\\POINTS.TXT", false},
      {"MYDATA", false},
      {"ABCD.", false},
      {"LPT1:DATA", false},
      {"C:\\..\\A.TXT", false},
      {"ABCDEFGHI", true},     // cmd.exe copies ABCDEFGHI, the program opens ABCDEFGH.I
      {"ABCDEFGHIJKL", true},  // ... ABCDEFGH.IJK
      {"POINTS.TEXT", true},
      {"C:\\USERS\\ME\\DOCUMENTS\\POINTS.TXT", true},
      {"DOCUMENTS\\POINTS.TXT", true},
      {"D:LONGFOLDER\\A.TXT", true},
      {"\\\\SERVER\\SHARE\\DATA.TXT", true},  // a network name, not a path from the root
      {"\\/SERVER\\DATA.TXT", true},
      {"\\DATA\\\\POINTS.TXT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(cmd_reads_otherwise(c.name), c.otherwise);
  }
}

TEST(CmdNames, ComspecNamesCmdAsTheHostStartsIt) {
  for (std::string_view comspec : {"C:\\WINDOWS\\SYSTEM32\\CMD.EXE", "cmd", "C:\\W\\cmd.exe ",
                                   "C:\\W\\CMD.EXE.", "C:\\W\\CMD.EXE . "}) {
    EXPECT_TRUE(names_cmd(comspec)) << comspec;
  }
  // Only the part after the last separator is compared, and as a whole: a folder called CMD.EXE or
  // a longer name that ends in it does not match.
  for (std::string_view comspec : {"C:\\COMMAND.COM", "C:\\CMD.EXE\\X.COM", "XCMD.EXE"}) {
    EXPECT_FALSE(names_cmd(comspec)) << comspec;
  }
}

// A machine whose interpreter may be cmd.exe whatever COMSPEC says.
class CmdHostDos : public SimDos {
 public:
  bool interpreter_may_be_cmd() override { return true; }
};

// Returns the code that form_copy_command raises, or 0. The backup name is formed outside the try,
// so an input under four characters would throw out of this helper instead of returning 5.
int copy_command_error(Dos& dos, std::string_view input) {
  StringSpace strings(4096);
  Text backup(strings);
  Text command(strings);
  form_backup_name(input, backup);
  try {
    form_copy_command(dos, input, backup.view(), command);
  } catch (const Error& e) {
    return e.code;
  }
  return 0;
}

TEST(CmdNames, RefusedBeforeTheCopyCommandOnACmdHost) {
  CmdHostDos windows;  // COMSPEC names COMMAND.COM
  SimDos dos;
  EXPECT_EQ(copy_command_error(windows, "X&HARM.BAT"), kErrBadFileName);
  EXPECT_EQ(copy_command_error(windows, "ABCDEFGHIJKL"), kErrBadFileName);
  EXPECT_EQ(copy_command_error(windows, "\\\\SERVER\\SHARE\\DATA.TXT"), kErrBadFileName);
  EXPECT_EQ(copy_command_error(windows, "POINTS.TXT"), 0);
  // Elsewhere only a COMSPEC that names cmd.exe refuses its characters.
  EXPECT_EQ(copy_command_error(dos, "X&HARM.BAT"), 0);
  EXPECT_EQ(copy_command_error(dos, "ABCDEFGHIJKL"), 0);
  // Must follow the accepted cases above, since it changes the same machine. The trailing blank
  // has to be dropped for the name to match.
  dos.set_env({"COMSPEC=C:\\WINDOWS\\CMD.EXE "});
  EXPECT_EQ(copy_command_error(dos, "X&HARM.BAT"), kErrBadFileName);
}

}  // namespace
}  // namespace vt
