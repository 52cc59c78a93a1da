// DOS names on a Windows host. The drives are the host's; the current
// directory is the process's, and a name under it reaches it by the host's
// own spelling, even where that has no CP437 form. Letter case and the
// long names are the host's business. No Windows header: tested everywhere.
#ifndef VORTELAN_PLATFORM_WIN32_NAMES_H_
#define VORTELAN_PLATFORM_WIN32_NAMES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

// CP437 text (names, the command line, the environment) as UTF-16.
std::u16string cp437_to_utf16(std::string_view bytes);
// UTF-16 text as CP437, "?" for each character with no CP437 form (a
// surrogate pair is one character). `exact` tells whether none was missing.
std::string utf16_to_cp437(std::u16string_view text, bool* exact = nullptr);

// The process's current directory as DOS sees it and as the host spells it.
struct WindowsDirectory {
  uint8_t drive = 2;    // 0 = A:
  std::string dos;      // as function 47h answers: from the root, no leading "\"
  std::u16string host;  // "C:\Users\Name", as the host gave it
};

// Nothing when the directory is not on a drive letter (a network path).
std::optional<WindowsDirectory> windows_directory(std::u16string_view host_cwd);

// The host path of a DOS path. "/" and "\" both separate. The last
// component "NUL" or "CON" (any case, any folder) is the null device or the
// console (its input when `reading`). A path under the current directory
// takes the directory's host spelling; a long absolute path gets the
// prefix that lifts the host's length limit.
std::u16string windows_path(std::string_view dos_path, const WindowsDirectory& cwd, bool reading);

// Whether Windows takes the last component of `dos_path` as a device
// where the program does not: a device name (CON, PRN, AUX, NUL, COM0 to
// COM9, LPT0 to LPT9, CONIN$, CONOUT$) with an extension or blanks after
// it, or one of those other than NUL and CON alone, which the program
// serves as its own devices.
bool host_device_name(std::string_view dos_path);

// The command tail of a Windows command line as typed: what follows the
// program name (quoted or not) and the blanks after it. An interpreter
// reads its command so.
std::u16string_view command_line_tail(std::u16string_view command_line);

// The command tail made as on POSIX: the arguments after the program name,
// as the C runtime splits them (quotes removed), joined by single blanks.
std::u16string command_line_arguments(std::u16string_view command_line);

}  // namespace vt

#endif  // VORTELAN_PLATFORM_WIN32_NAMES_H_
