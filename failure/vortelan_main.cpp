#include "failure/program.h"
#include "failure/statements.h"
#include "platform/dos_posix.h"

int main(int argc, char** argv) {
  vt::run_program(vt::posix_dos(argc, argv), vt::program_statements);
}
