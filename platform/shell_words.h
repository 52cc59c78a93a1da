// A file's name as the user types it to the host's shell, for the lines
// that say why a step failed and what to type to mend it. One rule for each
// shell, so that every machine answers alike.
#ifndef VORTELAN_PLATFORM_SHELL_WORDS_H_
#define VORTELAN_PLATFORM_SHELL_WORDS_H_

#include <string>
#include <string_view>

namespace vt {

// One word for a POSIX shell: as it is where it holds only characters the
// shell takes plainly, else in single quotes. A relative name that begins
// with "-" gets "./" first, so that no command takes it as an option.
std::string posix_shell_word(std::string_view name);

// One word for cmd.exe and PowerShell alike: in double quotes where it
// holds a blank or a character either shell reads as its own.
std::string windows_shell_word(std::string_view name);

}  // namespace vt

#endif  // VORTELAN_PLATFORM_SHELL_WORDS_H_
