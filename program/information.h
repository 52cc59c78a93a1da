// What the program prints in place of a run when the whole command line is
// one of the words that command-line tools answer: --help and --version,
// and /? on Windows.
#ifndef VORTELAN_PROGRAM_INFORMATION_H_
#define VORTELAN_PROGRAM_INFORMATION_H_

#include <string>

namespace vt {

enum class Information { kNone, kUsage, kVersion };

#ifdef _WIN32
inline constexpr bool kWindowsHost = true;
#else
inline constexpr bool kWindowsHost = false;
#endif

// The text asked for by the program's arguments (`argv[0]` its name): only
// one word, spelt exactly, with nothing else on the line, asks; anything
// else is a name to convert.
Information information_asked(int argc, const char* const* argv, bool windows = kWindowsHost);

// The usage or the version, as lines ending in '\n'.
std::string information_text(Information which, bool windows = kWindowsHost);

// Writes the text to standard output and ends the process: status 0, or 1
// with a line on standard error when standard output cannot take it.
[[noreturn]] void give_information(Information which);

}  // namespace vt

#endif  // VORTELAN_PROGRAM_INFORMATION_H_
