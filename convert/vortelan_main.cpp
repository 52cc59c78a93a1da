/*
 * Runs the conversion sequence on a DOS machine built from the arguments.
 */
#include "convert/run_sequence.h"
#include "failure/program.h"
#include "platform/dos_posix.h"

int main(int argc, char** argv) {
  auto dos = vt::make_posix_dos(argc, argv);
  vt::run_program(*dos, vt::run_sequence);
}
