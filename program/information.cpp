/*
 * Recognises a command line that asks for help or the version and answers it in place of a run.
 * information_asked turns the arguments into a kind, information_text builds the text for that
 * kind, and give_information writes it and ends the process. The first two depend on their
 * arguments alone, the host included, so either host's behaviour can be had on any platform. kNone
 * has to be dealt with before give_information, which would print nothing for it and still exit
 * with 0.
 */
#include "program/information.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vt {

namespace {

// The synopsis lines are the manual page's SYNOPSIS, host by host.
constexpr std::string_view kUsageHead =
    "Usage: vortelan [name]\n"
    "  or:  vortelan --help\n"
    "  or:  vortelan --version\n";
constexpr std::string_view kUsageWindowsHead = "  or:  vortelan /?\n";

constexpr std::string_view kUsageBody =
    "Rewrite an ASCII data file in place as one AutoLISP quoted list of lists,\n"
    "one inner list for each non-blank line, after copying it to a backup: the\n"
    "name less its last four characters, then .BAK. With no name, ask for one.\n"
    "\n";
// A shell other than cmd.exe takes the backslash away unless it is quoted.
constexpr std::string_view kHelpFile =
    "The whole command line is the name: a file called --help is '.\\--help'.\n\n";
constexpr std::string_view kWindowsHelpFile =
    "The whole command line is the name: a file called --help is .\\--help.\n\n";
constexpr std::string_view kOptions =
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n";
// A second table, not one changed line: "--help, /?" is ten characters against nine for
// "--version", so both descriptions start one column further right.
constexpr std::string_view kWindowsOptions =
    "      --help, /?  display this help and exit\n"
    "      --version   output version information and exit\n";

constexpr std::string_view kExitStatus =
    "\n"
    "Exit status:\n"
    "  0    the file holds the list\n"
    "  N    the run stopped with error N (53 for File not found, for example)\n"
    "  255  the break at the prompt, a bookkeeping failure or a start-up refusal\n"
    "\n";
constexpr std::string_view kManual = "Full documentation: man vortelan\n";
constexpr std::string_view kWindowsManual =
    "Full documentation: vortelan.txt, beside vortelan.exe\n";

}  // namespace

Information information_asked(int argc, const char* const* argv, bool windows) {
  // The count includes the program's name, so 2 means one word. The null test comes before the
  // string_view, which cannot be built from a null pointer.
  if (argc != 2 || argv[1] == nullptr) return Information::kNone;
  const std::string_view word = argv[1];
  if (word == "--help" || (windows && word == "/?")) return Information::kUsage;
  if (word == "--version") return Information::kVersion;
  return Information::kNone;
}

std::string information_text(Information which, bool windows) {
  std::string text;
  // kNone matches neither branch and gives an empty string.
  if (which == Information::kUsage) {
    text += kUsageHead;
    if (windows) text += kUsageWindowsHead;
    text += kUsageBody;
    text += windows ? kWindowsHelpFile : kHelpFile;
    text += windows ? kWindowsOptions : kOptions;
    text += kExitStatus;
    text += windows ? kWindowsManual : kManual;
  } else if (which == Information::kVersion) {
    // The literals are joined at compile time, so VORTELAN_VERSION has to be a macro that expands
    // to a string literal.
    text += "vortelan " VORTELAN_VERSION "\n";
    text += "Copyright (C) 2026 The VORTELAN team\n";
    text += "License: MIT <https://opensource.org/licenses/MIT>\n";
    text += "This is free software: you are free to change and redistribute it.\n";
    text += "There is NO WARRANTY, to the extent permitted by law.\n";
  }
  return text;
}

void give_information(Information which) {
  const std::string text = information_text(which);
  // A full disk or a closed pipe is reported, as for any tool's text:
  // the close is where a buffered write shows its failure.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fclose stands first so that it runs even after a short write; the other way round, || would
  // skip it.
  if (std::fclose(stdout) != 0 || !written) {
    std::fputs("vortelan: write error\n", stderr);
    std::exit(1);
  }
  std::exit(0);
}

}  // namespace vt
