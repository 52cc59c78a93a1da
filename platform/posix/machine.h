// The machine the program runs on: DOS, BIOS and screen services served
// by a POSIX host.
#ifndef VORTELAN_PLATFORM_POSIX_MACHINE_H_
#define VORTELAN_PLATFORM_POSIX_MACHINE_H_

#include <memory>

#include "platform/dos.h"

namespace vt {

// `argv[1..]` make the command tail, cut to `tail_max` characters; the host
// environment, the working directory and the terminal complete the machine.
std::unique_ptr<Dos> make_posix_dos(int argc, char** argv, size_t tail_max = kCommandTailMax);

// The one machine of a program, in static storage: making it asks the host
// for no memory, so a run that has almost none still reaches its report.
Dos& posix_dos(int argc, char** argv, size_t tail_max = kCommandTailMax);

}  // namespace vt

#endif  // VORTELAN_PLATFORM_POSIX_MACHINE_H_
