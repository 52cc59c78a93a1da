// Stub until the answer lands.
#include "answer/answer.h"

#include <cstdlib>

namespace vt {
std::string command_tail_text(Dos&) {
  std::abort();
}
void prompted_answer(Runtime&, Text&) {
  std::abort();
}
}  // namespace vt
