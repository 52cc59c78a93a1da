/*
 * Runs the interpreter over the command tail and terminates with its result.
 */
#include "platform/dos_posix.h"
#include "platform/interpreter.h"

int main(int argc, char** argv) {
  auto dos = vt::make_posix_dos(argc, argv, vt::kInterpreterTailMax);
  // Only the result's low byte is passed on: 256 becomes 0.
  dos->terminate(static_cast<uint8_t>(vt::run_interpreter(*dos, dos->command_tail())));
}
