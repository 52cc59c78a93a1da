#include "textfile/absolute_name.h"

#include <algorithm>
#include <vector>

#include "base/error.h"
#include "base/reason.h"
#include "platform/ascii.h"
#include "platform/dos_names.h"

namespace vt {

namespace {

// Bytes DOS does not take in a file name.
bool refused(char c) {
  auto b = static_cast<uint8_t>(c);
  if (b < 0x20) return true;
  switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

// Raises 64 for `name`, saying which rule refuses it.
[[noreturn]] void refuse(std::string_view name, Why why, int64_t character = 0) {
  raise_because(kErrBadFileName, {why, std::string(name), {}, character});
}

// Both forms grow together, so one index serves both.
class Builder {
 public:
  Builder(AbsoluteName& out, std::string_view name) : out_(out), name_(name) {}

  void put(char c) { put(ascii_upper(c), c); }
  void put(char up, char as_spelt) {
    out_.upper.push_back(up);
    out_.spelt.push_back(as_spelt);
    if (!in_cwd_ && size() - (cwd_end_ - cwd_begin_) > kMaxAbsoluteName) {
      refuse(name_, Why::kNameTooLong);
    }
  }
  size_t size() const { return out_.upper.size(); }
  char back() const { return out_.upper.back(); }
  void cut(size_t n) {
    out_.upper.resize(n);
    out_.spelt.resize(n);
    if (n < cwd_end_) cwd_end_ = std::max(n, cwd_begin_);
  }
  // What comes from the working directory DOS would have held apart: it
  // does not count against the limit.
  void begin_cwd() {
    cwd_begin_ = cwd_end_ = size();
    in_cwd_ = true;
  }
  void end_cwd() {
    cwd_end_ = size();
    in_cwd_ = false;
  }
  size_t cwd_end() const { return cwd_end_; }

 private:
  AbsoluteName& out_;
  std::string_view name_;  // as given, for the reason of a refusal
  size_t cwd_begin_ = 0;
  size_t cwd_end_ = 0;  // shrinks as ".." takes back its components
  bool in_cwd_ = false;
};

// The component being copied: its 8.3 state.
struct Component {
  size_t start = 0;    // where it begins in the name being built
  int dots = 0;        // leading dots while it is "." or ".." so far
  bool named = false;  // holds a byte other than a leading dot
  bool in_extension = false;
  int base = 0;
  int extension = 0;
};

// Step one: the drive, given or the current one, as the name's start.
// `i` is left after what the name gave of it.
char put_drive(Dos& dos, std::string_view name, size_t& i, Builder& out, AbsoluteName& result) {
  char drive;
  if (name.size() >= 2 && name[1] == ':') {
    drive = ascii_upper(name[0]);
    i = 2;
    // "*" or "?" anywhere in the name refuses it, in the drive's place too.
    if (drive == '*' || drive == '?') result.wildcard = true;
  } else {
    drive = static_cast<char>('A' + dos.current_drive());
  }
  out.put(drive, drive);
  out.put(':');
  return drive;
}

// Step two, for a relative name: the working directory of the drive, as DOS
// gives it, each of its components' starts kept for "..".
void put_working_directory(Dos& dos, char drive, Builder& out, std::vector<size_t>& starts) {
  // A drive byte that is no letter names no drive.
  std::string dir;
  if (drive < 'A' || drive > 'Z' ||
      dos.current_directory(static_cast<uint8_t>(drive - 'A' + 1), &dir).failed()) {
    raise_error(kErrDeviceUnavailable);
  }
  out.put('\\');
  out.begin_cwd();
  size_t start = out.size();
  for (char c : dir) {
    out.put(ascii_upper(c), c);
    if (is_dos_separator(c)) {
      starts.push_back(start);
      start = out.size();
    }
  }
  if (out.size() > start) starts.push_back(start);
  if (out.back() != '\\') out.put('\\');
  out.end_cwd();
}

// Step three: the name's own components from `i`, each under the 8.3
// rules, "." and ".." resolved. Answers how many components of the working
// directory ".." took back.
int put_components(std::string_view name, size_t i, bool relative, Builder& out,
                   std::vector<size_t>& starts, AbsoluteName& result) {
  Component part;
  part.start = out.size();
  int above = 0;
  // Resolves "." and ".." as a component ends; false when the component
  // went away, so the separator that ends it goes too.
  auto finish = [&]() {
    if (part.named || part.dots == 0) return true;
    out.cut(part.start);
    if (part.dots == 2) {
      if (starts.empty()) refuse(name, Why::kNameAboveRoot);
      if (relative && starts.back() < out.cwd_end()) ++above;
      out.cut(starts.back());
      starts.pop_back();
    }
    return false;
  };

  for (; i < name.size(); ++i) {
    char c = name[i];
    if (is_dos_separator(c)) {
      if (finish()) {
        starts.push_back(part.start);
        out.put(c);
      }
      part = Component{};
      part.start = out.size();
      continue;
    }
    if (refused(c)) refuse(name, Why::kNameCharacter, static_cast<uint8_t>(c));
    if (c == '.') {
      if (!part.named) {
        if (++part.dots > 2) refuse(name, Why::kNameDots);
        out.put(c);
        continue;
      }
      if (part.in_extension) refuse(name, Why::kNameLongPart);
      part.in_extension = true;
      out.put(c);
      continue;
    }
    // A leading dot followed by anything but a dot.
    if (part.dots > 0 && !part.named) refuse(name, Why::kNameDots);
    part.named = true;
    if (c == '*' || c == '?') result.wildcard = true;
    if (!part.in_extension) {
      if (part.base < 8) {
        out.put(c);
        ++part.base;
      } else {
        // The ninth character starts the extension by itself.
        out.put('.');
        out.put(c);
        part.in_extension = true;
        part.extension = 1;
      }
    } else if (part.extension < 3) {
      out.put(c);
      ++part.extension;
    }
  }
  finish();
  return above;
}

// Step four, for a relative name: what DOS is handed, relative to the
// working directory, which the host then finds by its own bytes, however
// deep or however named.
std::string handed_relative(char drive, int above, std::string_view rest) {
  std::string handed{drive, ':'};
  for (int k = 0; k < above; ++k) handed += "..\\";
  // A doubled separator after the directory must not make it a name from the root.
  if (above == 0 && !rest.empty() && is_dos_separator(rest[0])) handed += ".\\";
  handed += rest;
  return handed;
}

}  // namespace

AbsoluteName absolute_name(Dos& dos, std::string_view name) {
  name = name.substr(0, name.find('\0'));
  AbsoluteName result;
  Builder out(result, name);
  // Starts of the finished components before the one being copied, so
  // ".." can take back the one before it.
  std::vector<size_t> starts;

  size_t i = 0;
  const char drive = put_drive(dos, name, i, out, result);
  const bool relative = i >= name.size() || !is_dos_separator(name[i]);
  if (relative) {
    put_working_directory(dos, drive, out, starts);
  } else {
    out.put(name[i]);
    ++i;
  }
  const int above = put_components(name, i, relative, out, starts, result);
  if (relative) {
    result.spelt =
        handed_relative(drive, above, std::string_view(result.spelt).substr(out.cwd_end()));
  }
  return result;
}

bool cut_by_83_rules(std::string_view part) {
  if (part == "." || part == "..") return false;
  size_t dot = part.find('.');
  std::string_view base = part.substr(0, dot);
  if (base.size() > 8) return true;
  return dot != std::string_view::npos && part.size() - dot - 1 > 3;
}

std::string folder_of_name(std::string_view name) {
  size_t drive = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  size_t cut = name.find_last_of("\\/");
  if (cut == std::string_view::npos || cut < drive) {
    return std::string(name.substr(0, drive)) + ".";  // "C:NAME", "NAME"
  }
  if (cut == drive) return std::string(name.substr(0, cut + 1));  // "C:\\NAME", "\\NAME"
  return std::string(name.substr(0, cut));
}

}  // namespace vt
