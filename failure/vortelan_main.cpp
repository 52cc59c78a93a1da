/*
 * Runs program_statements under run_program, on the DOS host_dos gives for the arguments.
 */
#include "failure/program.h"
#include "failure/statements.h"
#include "platform/dos_host.h"

int main(int argc, char** argv) {
  vt::run_program(vt::host_dos(argc, argv), vt::program_statements);
}
