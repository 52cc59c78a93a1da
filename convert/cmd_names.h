// Names that cmd.exe's copy command would read otherwise than the program.
#ifndef VORTELAN_CONVERT_CMD_NAMES_H_
#define VORTELAN_CONVERT_CMD_NAMES_H_

#include <string_view>

namespace vt {

// Whether the name holds a character that cmd.exe reads as its own: its
// command separators, its escape, grouping and variables. A name such as
// X&EVIL.BAT would run EVIL.BAT through the copy command.
bool holds_cmd_character(std::string_view name);

// Whether cmd.exe would copy another file than the program then opens:
// a part that the 8.3 rules cut (a base over eight characters, an
// extension over three; cmd.exe copies the long name, the program opens
// the cut one), or a name that begins with two separators (a network
// name, which the program reads as a path from the root).
bool cmd_reads_otherwise(std::string_view name);

// Whether a COMSPEC value names cmd.exe by its file name, as the host
// would start it (a trailing blank or dot is dropped).
bool names_cmd(std::string_view comspec);

}  // namespace vt

#endif  // VORTELAN_CONVERT_CMD_NAMES_H_
