// The machine the program runs on: DOS, BIOS and screen services served
// by Windows.
#ifndef VORTELAN_PLATFORM_DOS_WIN32_H_
#define VORTELAN_PLATFORM_DOS_WIN32_H_

#include <memory>
#include <string_view>

#include "platform/dos.h"

namespace vt {

// How the command tail is made from the command line: the arguments as the
// C runtime splits them, joined by single blanks, as the POSIX machine
// makes it (the program), or as typed after the program name (an
// interpreter, which reads its command as DOS's does).
enum class TailForm { kArguments, kAsTyped };

// The command line (its tail cut to `tail_max` characters), the
// environment, the current directory and the console of the process make
// the machine.
std::unique_ptr<Dos> make_win32_dos(size_t tail_max = kCommandTailMax);
// The same machine as if started with this command line.
std::unique_ptr<Dos> make_win32_dos(std::u16string_view command_line,
                                    size_t tail_max = kCommandTailMax,
                                    TailForm form = TailForm::kArguments);

// The one machine of a program, in static storage.
Dos& win32_dos(size_t tail_max = kCommandTailMax, TailForm form = TailForm::kArguments);

}  // namespace vt

#endif  // VORTELAN_PLATFORM_DOS_WIN32_H_
