// Stub.
#include "convert/console.h"

#include <cstdlib>

namespace vt {
Console::Console(Dos& dos, bool redirected) : dos_(dos), redirected_(redirected) {}
void Console::text(std::string_view) {
  std::abort();
}
void Console::line(std::string_view) {
  std::abort();
}
void Console::line_end() {
  std::abort();
}
void Console::integer(int64_t) {
  std::abort();
}
int Console::column() {
  std::abort();
}
void Console::item(std::string_view) {}
void Console::emit(std::string_view) {}
}  // namespace vt
