// The backup: its name, the copy command that makes it, the command
// interpreter that runs the copy, and the check that it holds the input.
#ifndef VORTELAN_CONVERT_BACKUP_H_
#define VORTELAN_CONVERT_BACKUP_H_

#include <string_view>

#include "base/string_space.h"
#include "convert/journal_record.h"
#include "convert/runtime.h"
#include "platform/dos.h"

namespace vt {

// The most that the command interpreter can be handed as a command.
constexpr size_t kMaxCommandLength = kInterpreterCommandMax;

// The input name less its last four characters, then ".BAK". Raises 5 for
// a name shorter than four characters.
void form_backup_name(std::string_view input, Text& backup);

// "copy INPUT BACKUP>nul". Raises 64 when the input name holds a character
// that the interpreter would read as a separator, switch, wildcard,
// redirection or pipe; where COMSPEC names cmd.exe, also one that cmd.exe
// reads as its own (& ^ ( ) % !).
void form_copy_command(Dos& dos, std::string_view input, std::string_view backup, Text& command);

// Runs `command` through the interpreter that COMSPEC names, with the
// vectors and Ctrl-Break state found at start in force. Raises 5 for a
// command that is too long or an interpreter that cannot be started, 7
// when DOS has too little memory to start it.
void run_copy_command(Runtime& rt, std::string_view command);

// Stops the run with 75 when a file of the input name exists and its bytes
// are not the backup's: the copy failed, and rewriting the input would lose it.
// A device as the input passes. Answers the checksum of the backup's bytes,
// taken as they are compared (empty where nothing was compared).
Checksum check_backup(Runtime& rt, std::string_view input, std::string_view backup);

}  // namespace vt

#endif  // VORTELAN_CONVERT_BACKUP_H_
