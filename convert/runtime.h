// The state that lives for a whole run and that every service reaches.
#ifndef VORTELAN_CONVERT_RUNTIME_H_
#define VORTELAN_CONVERT_RUNTIME_H_

#include <cstdint>
#include <optional>
#include <string>

#include "base/string_space.h"
#include "convert/console.h"
#include "convert/handover.h"
#include "platform/dos.h"
#include "textfile/text_files.h"

namespace vt {

// Fixed once at start-up from the device information of handles 0 and 1.
struct ConsoleFlags {
  bool stdin_redirected = false;   // standard input is not the console
  bool stdout_redirected = false;  // standard output is not the console
};

struct Runtime {
  Runtime(Dos& machine, DosVersion dos_version, ConsoleFlags console_flags, size_t string_space)
      : dos(machine),
        version(dos_version),
        flags(console_flags),
        strings(string_space),
        files(dos, strings, version),
        console(dos, flags.stdout_redirected) {}

  Dos& dos;
  DosVersion version;
  ConsoleFlags flags;
  StringSpace strings;
  TextFiles files;
  Console console;
  uint16_t error_code = 0;  // the current error code; 0 while the run is healthy
  // What start-up found and what it installed, put back around the
  // command interpreter and at the end.
  Vectors start_vectors;
  bool start_break_check = true;
  Vectors own_vectors;
  // What the steps hand to the end sequence.
  Handover handover;
};

// Around the command interpreter: the vectors and Ctrl-Break state found at
// start are put back, and the program's own installed again afterwards.
void restore_start_state(Runtime& rt);
void install_own_state(Runtime& rt);

}  // namespace vt

#endif  // VORTELAN_CONVERT_RUNTIME_H_
