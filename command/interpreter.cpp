#include "command/interpreter.h"

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/ascii.h"
#include "textfile/absolute_name.h"

namespace vt {
namespace {

constexpr uint16_t kBlock = 32768;

// Where the command's messages go: standard output or the redirect target.
struct Messages {
  Dos& dos;
  uint16_t handle;
  void line(std::string_view text) {
    std::string bytes(text);
    bytes += "\r\n";
    // Messages that cannot be written are lost, as DOS loses them.
    dos.write(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
              static_cast<uint16_t>(bytes.size()));
  }
};

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// What separates the arguments of a command.
bool is_separator(char c) {
  return is_blank(c) || c == ',' || c == ';' || c == '=';
}

struct CommandLine {
  std::string text;                     // the command without its redirection
  std::optional<std::string> redirect;  // ">FILE"
  bool syntax_error = false;
};

// Takes the output redirection out of the command text, as the interpreter
// does before the command sees its arguments.
CommandLine parse_line(std::string_view line) {
  CommandLine cmd;
  for (size_t i = 0; i < line.size();) {
    char c = line[i];
    if (c == '<' || c == '|') {  // input redirection and pipes: not served
      cmd.syntax_error = true;
      return cmd;
    }
    if (c != '>') {
      cmd.text += c;
      ++i;
      continue;
    }
    ++i;
    if (i < line.size() && line[i] == '>') {  // appending: not served
      cmd.syntax_error = true;
      return cmd;
    }
    while (i < line.size() && is_blank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_blank(line[i]) && line[i] != '>' && line[i] != '<' &&
           line[i] != '|') {
      ++i;
    }
    if (i == start) {
      cmd.syntax_error = true;
      return cmd;
    }
    cmd.redirect = std::string(line.substr(start, i - start));
  }
  return cmd;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

enum class NameFault { kBadName, kNoDrive };

// The absolute name under the program's own name rules; wildcards are not
// served.
std::optional<AbsoluteName> name_of(Dos& dos, std::string_view name, NameFault* fault) {
  *fault = NameFault::kBadName;
  try {
    AbsoluteName abs = absolute_name(dos, name);
    if (!abs.wildcard) return abs;
  } catch (const OutOfHostMemory&) {
    throw;  // no fault of the name
  } catch (const Error& e) {
    if (e.code == kErrDeviceUnavailable) *fault = NameFault::kNoDrive;
  }
  return std::nullopt;
}

std::string source_message(uint16_t error, std::string_view name) {
  switch (error) {
    case kDosFileNotFound:
    case kDosPathNotFound:
      return "File not found - " + std::string(name);
    case kDosBadName:
      return "Invalid filename or file not found";
    case kDosAccessDenied:
      return "Access denied - " + std::string(name);
    case kDosNoHandles:
      return "Too many open files";
    default:
      return "Read fault error reading drive C";
  }
}

// Copies the rest of `src` onto `dst`: by the host where it can, then
// block by block from wherever it stopped (all of the file when it cannot,
// nothing when it did it all), through `buf` of kBlock bytes. Answers the
// message of a failure, or nothing.
std::optional<std::string> copy_data(Dos& dos, uint16_t src, uint16_t dst,
                                     std::vector<uint8_t>& buf) {
  dos.copy_rest(src, dst);
  for (;;) {
    DosResult r = dos.read(src, buf.data(), kBlock);
    if (r.failed()) return "Read fault error reading drive C";
    if (r.value == 0) return std::nullopt;
    DosResult w = dos.write(dst, buf.data(), r.value);
    if (w.failed() || w.value < r.value) {
      return w.failed() ? "Write fault error writing drive C" : "Insufficient disk space";
    }
  }
}

// Copies one file byte for byte. Answers the message of a failure, or
// nothing once the target holds the source's bytes on the disk.
std::optional<std::string> copy_file(Dos& dos, std::string_view source_name,
                                     std::string_view target_name) {
  NameFault fault;
  std::optional<AbsoluteName> source = name_of(dos, source_name, &fault);
  if (!source) {
    return std::string(fault == NameFault::kNoDrive ? "Invalid drive specification"
                                                    : "Invalid filename or file not found");
  }
  std::optional<AbsoluteName> target = name_of(dos, target_name, &fault);
  if (!target) {
    return std::string(fault == NameFault::kNoDrive ? "Invalid drive specification"
                                                    : "File creation error");
  }

  // The target's folder is read at most once, however often its name is
  // looked up, and the target is made in the folder its name was looked up in.
  dos.hold_folder(folder_of_name(target->spelt));
  DosResult in = dos.open(source->spelt, kAccessRead);
  if (in.failed()) return source_message(in.error, source_name);
  uint16_t src = in.value;
  // Checked before the target is created, which would empty the source.
  FileId a, b;
  if (source->upper == target->upper ||
      (dos.handle_identity(src, &a) && dos.path_identity(target->spelt, &b) && a == b)) {
    dos.close(src);
    return std::string("File cannot be copied onto itself");
  }
  // Taken before the target is made, which would empty an older one.
  std::vector<uint8_t> buf(kBlock);
  DosResult out = dos.create_copy(target->spelt, src);
  if (out.failed()) {
    dos.close(src);
    return std::string("File creation error");
  }
  uint16_t dst = out.value;

  std::optional<std::string> failure = copy_data(dos, src, dst, buf);
  // The copy counts once it is on the disk, file and folder.
  bool on_disk = !failure && !dos.commit(dst).failed();
  if (!failure && !on_disk) failure = "Write fault error writing drive C";
  if (dos.close(dst).failed() && !failure) failure = "Write fault error writing drive C";
  dos.close(src);
  // A target that is not on the disk is emptied: it may hold every byte
  // of the source (a read or the commit failed) and pass for a copy that a
  // power cut can take away, and a part left by a full disk would keep
  // the disk full.
  if (!on_disk) {
    DosResult emptied = dos.create(target->spelt, 0);
    if (!emptied.failed()) dos.close(emptied.value);
  }
  return failure;
}

int run_copy(Dos& dos, const std::vector<std::string>& args, Messages& out) {
  std::vector<std::string> names;
  for (const std::string& arg : args) {
    // "/X" is a switch; a longer word from a slash is a name from the root.
    if (arg.size() == 2 && arg[0] == '/') {
      char sw = ascii_upper(arg[1]);
      if (sw == 'B' || sw == 'V' || sw == 'Y') continue;  // binary, verified, no prompt: always
      out.line("Invalid switch - " + arg);
      out.line("        0 file(s) copied");
      return 1;
    }
    names.push_back(arg);
  }
  if (names.empty()) {
    out.line("Required parameter missing");
    out.line("        0 file(s) copied");
    return 1;
  }
  if (names.size() > 2) {
    out.line("Too many parameters");
    out.line("        0 file(s) copied");
    return 1;
  }
  // With no target the file comes to the current directory under its name.
  std::string target = names.size() == 2 ? names[1] : names[0];
  if (names.size() == 1) {
    size_t cut = target.find_last_of("\\/:");
    if (cut != std::string::npos) target = target.substr(cut + 1);
  }
  std::optional<std::string> failure = copy_file(dos, names[0], target);
  if (failure) {
    out.line(*failure);
    out.line("        0 file(s) copied");
    return 1;
  }
  out.line("        1 file(s) copied");
  return 0;
}

}  // namespace

int run_interpreter(Dos& dos, std::string_view tail) {
  std::string_view line = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  line.remove_prefix(start);
  if (line.size() >= 2 && line[0] == '/' && ascii_upper(line[1]) == 'C') line.remove_prefix(2);

  Messages console{dos, kStdOut};
  CommandLine cmd = parse_line(line);
  if (cmd.syntax_error) {
    console.line("Syntax error");
    return 1;
  }
  std::vector<std::string> words = split_words(cmd.text);

  // The redirect target is made before the command runs, as DOS does.
  Messages out = console;
  if (cmd.redirect) {
    NameFault fault;
    std::optional<AbsoluteName> name = name_of(dos, *cmd.redirect, &fault);
    DosResult r = name ? dos.create(name->spelt, 0) : DosResult{0, kDosPathNotFound};
    if (r.failed()) {
      console.line("File creation error");
      return 1;
    }
    out.handle = r.value;
  }

  int status = 0;
  if (words.empty()) {
    status = 0;
  } else if (ascii_iequal(words[0], "copy")) {
    status = run_copy(dos, std::vector<std::string>(words.begin() + 1, words.end()), out);
  } else {
    console.line("Bad command or file name");
    status = 1;
  }
  if (out.handle != kStdOut) dos.close(out.handle);
  return status;
}

}  // namespace vt
