#include "convert/run_sequence.h"
#include "platform/dos_host.h"
#include "program/information.h"
#include "program/program.h"

int main(int argc, char** argv) {
  // --help or --version alone (and /? on Windows) is answered before the
  // machine is set up or anything is shown; any other line is a name.
  if (vt::Information asked = vt::information_asked(argc, argv); asked != vt::Information::kNone) {
    vt::give_information(asked);
  }
  vt::run_program(vt::host_dos(argc, argv), vt::run_sequence);
}
