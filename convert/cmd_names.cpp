/*
 * Judges names by their characters alone, keeping no state between calls, so the three tests can
 * run in any order.
 */
#include "convert/cmd_names.h"

#include "platform/ascii.h"
#include "platform/dos_names.h"
#include "textfile/absolute_name.h"

namespace vt {

namespace {

constexpr std::string_view kCmdCharacters = "&^()%!";

// Where one part of a name ends: a separator, or the colon after a drive
// or a device (LPT1:DATA).
bool ends_part(char c) {
  return is_dos_separator(c) || c == ':';
}

}  // namespace

bool holds_cmd_character(std::string_view name) {
  return name.find_first_of(kCmdCharacters) != std::string_view::npos;
}

bool cmd_reads_otherwise(std::string_view name) {
  if (name.size() >= 2 && is_dos_separator(name[0]) && is_dos_separator(name[1])) return true;
  size_t start = 0;
  // Runs one step past the end so that the last part, which no separator closes, is tested too:
  // A\LONGNAME9.TXT gives A at 1, then LONGNAME9.TXT at the end.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || ends_part(name[i])) {
      if (cut_by_83_rules(name.substr(start, i - start))) return true;
      start = i + 1;
    }
  }
  return false;
}

bool names_cmd(std::string_view comspec) {
  // A value of only blanks and dots ends up empty and matches neither name below.
  while (!comspec.empty() && (comspec.back() == ' ' || comspec.back() == '.')) {
    comspec.remove_suffix(1);
  }
  size_t cut = comspec.find_last_of("\\/:");
  if (cut != std::string_view::npos) comspec.remove_prefix(cut + 1);
  return ascii_iequal(comspec, "CMD.EXE") || ascii_iequal(comspec, "CMD");
}

}  // namespace vt
