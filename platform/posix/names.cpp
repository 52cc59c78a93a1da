/*
 * Carries names both ways between DOS paths and the host file system. For a DOS path,
 * `host_lookup` checks the drive, picks a starting folder, then walks the components: each goes
 * through the codec and is matched against the entries of the folder reached so far, by the
 * caller's search or by `find_entry`. The way back splits a host path at its slashes and converts
 * each part on its own. The codec is handed to each conversion rather than kept here; the one
 * thing changed globally is the process locale, when the charset is asked for.
 */
#include "platform/posix/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <vector>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace vt {
namespace {

// The parts are views into `path`, so its text must outlive them. The loop runs one step past the
// end to close the last part, and empty parts are dropped: "\A\\B\" gives "A" and "B".
std::vector<std::string_view> split(std::string_view path, bool (*sep)(char)) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || sep(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool is_slash(char c) {
  return c == '/';
}

std::string join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as an entry.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether `dos_path` is "C:\" followed by the working directory's DOS
// form and a separator or its end; `rest` is where the remainder starts.
bool under_working_directory(std::string_view dos_path, std::string_view dos_cwd, size_t* rest) {
  if (dos_cwd.empty()) return false;  // the root: spelt the same both ways
  std::string_view path = dos_path;
  size_t skip = 0;
  // Any drive letter is skipped here; `host_lookup` has already turned away all but C.
  if (path.size() >= 2 && path[1] == ':') skip = 2;
  if (path.size() <= skip || !is_dos_separator(path[skip])) return false;
  ++skip;
  std::string_view tail = path.substr(skip);
  if (tail.size() < dos_cwd.size()) return false;
  // For "c:/Home/me/X" and "home\me" the tail starts at 3 and seven characters match, so `rest` is
  // 10, the separator before "X".
  for (size_t i = 0; i < dos_cwd.size(); ++i) {
    char a = tail[i], b = dos_cwd[i];
    if (is_dos_separator(a) && is_dos_separator(b)) continue;
    if (ascii_lower(a) != ascii_lower(b)) return false;
  }
  // The match must end at a component boundary, or "home\me" would also claim "home\men".
  if (tail.size() > dos_cwd.size() && !is_dos_separator(tail[dos_cwd.size()])) return false;
  *rest = skip + dos_cwd.size();
  return true;
}

// The DOS device names we serve, as the last component of any path.
const char* device_path(std::string_view component) {
  if (ascii_iequal(component, "NUL")) return "/dev/null";
  if (ascii_iequal(component, "CON")) return "/dev/tty";
  return nullptr;
}

// ASCII is the same in both character sets.
bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Goes by the lead byte and the continuation bits alone. A stray, cut-off or broken sequence
// counts as one byte, so a caller stepping by the result always advances.
size_t utf8_sequence_length(std::string_view s, size_t at) {
  unsigned char lead = static_cast<unsigned char>(s[at]);
  size_t n = lead < 0x80           ? 1
             : (lead >> 5) == 0x6  ? 2
             : (lead >> 4) == 0xE  ? 3
             : (lead >> 3) == 0x1E ? 4
                                   : 1;
  if (at + n > s.size()) return 1;
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

std::optional<std::string> find_entry(const std::string& dir, const std::string& spelt,
                                      bool* ambiguous) {
  *ambiguous = false;
  // An exact name is settled without reading the folder, and wins even where other entries differ
  // from it only in case.
  if (exists(join(dir, spelt))) return spelt;
  std::optional<std::vector<std::string>> names = folder_entries(AT_FDCWD, dir.empty() ? "." : dir);
  if (!names) return std::nullopt;
  return case_match(*names, spelt, ambiguous);
}

std::optional<std::vector<std::string>> folder_entries(int at, const std::string& path) {
  int fd;
  do fd = ::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  // On success the stream owns `fd` and closedir closes it; on failure it is still ours to close.
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    // close may overwrite errno, which the caller is promised.
    int err = errno;
    if (fd >= 0) ::close(fd);
    errno = err;
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// An exact spelling gets no preference here: "A" and "a" are ambiguous for "a", which is why
// `find_entry` tries the exact name first.
std::optional<std::string> case_match(const std::vector<std::string>& names, std::string_view spelt,
                                      bool* ambiguous) {
  *ambiguous = false;
  std::optional<std::string> found;
  for (const std::string& name : names) {
    if (!ascii_iequal(name, spelt)) continue;
    if (found) *ambiguous = true;
    found = name;
  }
  if (*ambiguous) return std::nullopt;
  return found;
}

NameCodec host_name_codec(bool utf8) {
  if (!utf8) return {};
  return {[](std::string_view b) { return cp437_to_utf8(b); },
          [](std::string_view h) { return utf8_to_cp437(h); }};
}

bool host_charset_is_utf8() {
  // Until this call the program runs in the "C" locale, whatever the environment says. It changes
  // LC_CTYPE for the whole process.
  std::setlocale(LC_CTYPE, "");
  std::string set;
  // Dashes, underscores and case are dropped, so "UTF-8" and "utf8" compare alike.
  for (const char* p = ::nl_langinfo(CODESET); p && *p; ++p) {
    if (*p != '-' && *p != '_') set += ascii_lower(*p);
  }
  return set == "utf8";
}

std::string name_to_host(std::string_view cp437, const NameCodec& codec) {
  return codec.to_host && !is_ascii(cp437) ? codec.to_host(cp437) : std::string(cp437);
}

// All or nothing: one character without a CP437 form leaves the whole name in host bytes.
std::string name_to_dos(std::string_view host, const NameCodec& codec) {
  if (!codec.to_dos || is_ascii(host)) return std::string(host);
  std::optional<std::string> dos = codec.to_dos(host);
  return dos ? *dos : std::string(host);
}

std::string text_to_dos(std::string_view host, const NameCodec& codec) {
  if (!codec.to_dos || is_ascii(host)) return std::string(host);
  if (std::optional<std::string> whole = codec.to_dos(host)) return *whole;
  std::string out;
  for (size_t i = 0; i < host.size();) {
    size_t n = utf8_sequence_length(host, i);
    // A stray byte becomes "?" without asking the codec: "a", FFh, "b" gives "a?b".
    std::optional<std::string> one = n == 1 && static_cast<unsigned char>(host[i]) >= 0x80
                                         ? std::nullopt
                                         : codec.to_dos(host.substr(i, n));
    out += one ? *one : std::string("?");
    i += n;
  }
  return out;
}

HostLookup host_lookup(std::string_view dos_path, const NameCodec& codec, std::string_view host_cwd,
                       const EntrySearch& search) {
  HostLookup answer;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':') {
    // Checked before device names, so "D:NUL" is a missing drive, not the null device.
    if (rest[0] != 'C' && rest[0] != 'c') {
      answer.error = HostLookup::kNoDrive;
      return answer;
    }
  }
  std::string host;
  size_t from = 0;
  // The working directory reaches the host by its own bytes, whatever its
  // DOS form: they are the only raw host bytes a name is taken by.
  if (!host_cwd.empty() &&
      under_working_directory(dos_path, dos_directory(host_cwd, codec), &from)) {
    host = std::string(host_cwd);
    rest = dos_path.substr(from);
  } else {
    // "C:DIR" has no separator after the drive, so `host` stays empty and the path relative.
    if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
    if (!rest.empty() && is_dos_separator(rest[0])) host = "/";
  }
  std::vector<std::string_view> parts = split(rest, is_dos_separator);
  bool searching = true;  // stops once a folder is not there: nothing below it is
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view raw = parts[i];
    // Only the whole last component can be a device, and the folders before it need not exist: by
    // then they have merely been looked up.
    if (i + 1 == parts.size()) {
      if (const char* device = device_path(raw)) {
        answer.path = std::string(device);
        return answer;
      }
    }
    std::string spelt = name_to_host(raw, codec);
    // "." and ".." are passed on for the host to resolve, without a search.
    if (searching && raw != "." && raw != "..") {
      bool ambiguous = false;
      std::optional<std::string> found =
          search ? search(host, spelt, &ambiguous) : find_entry(host, spelt, &ambiguous);
      if (ambiguous) {
        answer.error = HostLookup::kAmbiguous;
        return answer;
      }
      if (found) {
        // The entry's own spelling replaces the program's. With only "/tmp" there, "\TMP\New\x"
        // becomes "/tmp/New/x", and "x" is never looked up.
        spelt = *found;
      } else {
        searching = false;
      }
    }
    host = join(host, spelt);
  }
  // Nothing was joined, as for "" or "C:", which both mean the working folder.
  if (host.empty()) host = ".";
  answer.path = std::move(host);
  return answer;
}

std::optional<std::string> host_path(std::string_view dos_path, const NameCodec& codec) {
  return host_lookup(dos_path, codec, {}).path;
}

std::string dos_directory(std::string_view host_cwd, const NameCodec& codec) {
  std::string dir;
  for (std::string_view part : split(host_cwd, is_slash)) {
    if (!dir.empty()) dir += '\\';
    dir += name_to_dos(part, codec);
  }
  return dir;
}

// The root has no components and gives "C:\" alone.
std::string dos_path_of(std::string_view host_absolute, const NameCodec& codec) {
  return "C:\\" + dos_directory(host_absolute, codec);
}

}  // namespace vt
