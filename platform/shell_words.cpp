/*
 * Each function tests a name against its shell's own list of plain characters and quotes the whole
 * word when one falls outside it.
 */
#include "platform/shell_words.h"

namespace vt {

namespace {

bool plain_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string posix_shell_word(std::string_view name) {
  std::string word;
  // Done before the quoting, as quotes would not hide the dash from a command: "-a b" becomes
  // './-a b'.
  if (!name.empty() && name[0] == '-') word = "./";
  word.append(name);
  bool plain = !word.empty();
  for (char c : word) {
    if (!plain_letter(c) && std::string_view("_./+,:@%=-").find(c) == std::string_view::npos) {
      plain = false;
    }
  }
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Single quotes allow no escape inside, so the run closes, an escaped quote follows and a
      // new run opens.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string windows_shell_word(std::string_view name) {
  bool plain = !name.empty();
  for (char c : name) {
    if (!plain_letter(c) && std::string_view("_.:\\-").find(c) == std::string_view::npos) {
      plain = false;
    }
  }
  if (plain) return std::string(name);
  return "\"" + std::string(name) + "\"";
}

}  // namespace vt
