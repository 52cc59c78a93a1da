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

}  // namespace

int main(int argc, char** argv) {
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
