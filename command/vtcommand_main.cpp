#include <cstdio>
#include <new>
#include <string_view>

#include "base/error.h"
#include "command/interpreter.h"
#include "platform/dos_host.h"

namespace {

// What DOS's interpreter says when it has no memory for a command, written
// a character at a time through the console call that asks for none.
void insufficient_memory(vt::Dos& dos) {
  for (char c : std::string_view("Insufficient memory\r\n")) {
    dos.direct_console_output(static_cast<uint8_t>(c));
  }
}

// What the interpreter answers a user who asks it what it is: /? as DOS's
// interpreter takes it, --help and --version as command-line tools do.
// Nothing else on the line: any other one is a command to run.
// Answers the exit status, or -1 where the line asks nothing of the kind.
int answer_as_a_tool(int argc, char** argv) {
  if (argc != 2 || argv[1] == nullptr) return -1;
  const std::string_view word = argv[1];
  std::string_view text;
  if (word == "/?" || word == "--help") {
    text =
        "Usage: vtcommand /C copy SOURCE TARGET[>nul]\n"
        "  or:  vtcommand /?, --help or --version\n"
        "\n"
        "The command interpreter that vortelan runs to make its backup, where\n"
        "COMSPEC names none: it copies SOURCE to TARGET byte for byte, as DOS's\n"
        "copy does, and runs no other command. It is not meant to be run by hand.\n";
  } else if (word == "--version") {
    text = "vtcommand (vortelan) " VORTELAN_VERSION "\n";
  } else {
    return -1;
  }
  bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int asked = answer_as_a_tool(argc, argv);
  if (asked >= 0) return asked;
  vt::Dos& dos = vt::host_interpreter_dos(argc, argv);
  int status = 1;
  if (!vt::hold_memory_reserve()) {
    insufficient_memory(dos);
    status = vt::kInterpreterNoMemory;
  } else {
    try {
      status = vt::run_interpreter(dos, dos.command_tail());
    } catch (const std::bad_alloc&) {
      insufficient_memory(dos);
      status = vt::kInterpreterNoMemory;
    }
  }
  dos.terminate(static_cast<uint8_t>(status));
}
