// What a DOS path says before any machine looks it up, one rule for every
// machine so that they answer alike.
#ifndef VORTELAN_PLATFORM_DOS_NAMES_H_
#define VORTELAN_PLATFORM_DOS_NAMES_H_

#include <string_view>

namespace vt {

// DOS takes both slashes as the separator of a path's parts.
inline bool is_dos_separator(char c) {
  return c == '\\' || c == '/';
}

// A path whose last component is missing or a folder's own entry ("SUB\",
// "C:", "SUB\.", "SUB\..") names a folder at most, never a file: DOS
// answers "path not found" (3) for it, rather than refusing to open the
// folder (5).
inline bool names_no_file(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  size_t cut = path.find_last_of("\\/");
  std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return last.empty() || last == "." || last == "..";
}

}  // namespace vt

#endif  // VORTELAN_PLATFORM_DOS_NAMES_H_
