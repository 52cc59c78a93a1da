#include <unistd.h>

#include <cerrno>
#include <new>

#include "base/error.h"
#include "command/interpreter.h"
#include "platform/dos_host.h"

namespace {

// What DOS's interpreter says when it has no memory for a command, written
// without asking for any.
void insufficient_memory() {
  static const char kText[] = "Insufficient memory\r\n";
  while (::write(1, kText, sizeof kText - 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  vt::Dos& dos = vt::host_dos(argc, argv, vt::kInterpreterTailMax);
  int status = 1;
  if (!vt::hold_memory_reserve()) {
    insufficient_memory();
    status = vt::kInterpreterNoMemory;
  } else {
    try {
      status = vt::run_interpreter(dos, dos.command_tail());
    } catch (const std::bad_alloc&) {
      insufficient_memory();
      status = vt::kInterpreterNoMemory;
    }
  }
  dos.terminate(static_cast<uint8_t>(status));
}
