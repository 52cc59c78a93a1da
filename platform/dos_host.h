// The machine of the host the programs are built for: Windows or POSIX.
#ifndef VORTELAN_PLATFORM_DOS_HOST_H_
#define VORTELAN_PLATFORM_DOS_HOST_H_

#include "platform/dos.h"
#ifdef _WIN32
#include "platform/dos_win32.h"
#else
#include "platform/dos_posix.h"
#endif

namespace vt {

// The one machine of a program, in static storage.
inline Dos& host_dos([[maybe_unused]] int argc, [[maybe_unused]] char** argv,
                     size_t tail_max = kCommandTailMax) {
#ifdef _WIN32
  return win32_dos(tail_max);  // the command line is the host's own
#else
  return posix_dos(argc, argv, tail_max);
#endif
}

// The one machine of the companion interpreter, whose command tail holds
// at most `kInterpreterTailMax` characters, as typed.
inline Dos& host_interpreter_dos([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
  return win32_dos(kInterpreterTailMax, TailForm::kAsTyped);
#else
  return posix_dos(argc, argv, kInterpreterTailMax);
#endif
}

}  // namespace vt

#endif  // VORTELAN_PLATFORM_DOS_HOST_H_
