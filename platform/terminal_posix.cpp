// Stub until the terminal lands.
#include "platform/terminal_posix.h"

#include <cstdlib>

namespace vt {
// Empty, yet defined here so that State is a complete type where the destructor is defaulted.
struct Terminal::State {};
// Aborts before construction can finish, so no Terminal ever exists for the members below to run
// on.
Terminal::Terminal(int, int, bool) {
  std::abort();
}
Terminal::~Terminal() = default;
bool Terminal::key_available() {
  std::abort();
}
Key Terminal::read_key() {
  std::abort();
}
void Terminal::flush_typeahead() {
  std::abort();
}
uint8_t Terminal::flush_and_wait_key() {
  std::abort();
}
int Terminal::columns() {
  std::abort();
}
int Terminal::rows() {
  std::abort();
}
Cursor Terminal::get_cursor() {
  std::abort();
}
void Terminal::set_cursor(Cursor) {
  std::abort();
}
void Terminal::set_cursor_shape(uint8_t, uint8_t) {
  std::abort();
}
void Terminal::write(std::string_view) {
  std::abort();
}
void Terminal::put(Cursor, std::string_view) {
  std::abort();
}
void Terminal::scroll_up(int, int) {
  std::abort();
}
void Terminal::bell() {
  std::abort();
}
void Terminal::flush() {
  std::abort();
}
void Terminal::restore() {
  std::abort();
}
// Returns instead of aborting: with no Terminal ever built, there is nothing to restore.
void restore_terminals() {}
}  // namespace vt
