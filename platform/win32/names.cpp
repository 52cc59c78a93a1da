/*
 * Translates paths and text between the UTF-16 of a Windows host and the CP437 bytes of DOS.
 * windows_directory keeps the current directory in both spellings; windows_path matches a DOS path
 * against the CP437 one and puts the host one in its place, so a folder whose letters became "?"
 * can still be reached. The command-line functions share one scan for the end of the program name
 * and stay in UTF-16. No state is kept between calls.
 */
#include "platform/win32/names.h"

#include "platform/ascii.h"
#include "platform/cp437.h"

namespace vt {
namespace {

constexpr size_t kHostPathLimit = 260;  // MAX_PATH, with its terminating NUL

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

void append_utf16(char32_t c, std::u16string* out) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
  } else {
    // A surrogate pair carries 20 bits: U+1F600 leaves F600h, whose top ten bits give D83Dh and
    // low ten DE00h.
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// The last component of a DOS path.
std::string_view last_component(std::string_view path) {
  // The colon counts as a cut, so "C:NUL" yields "NUL"; a path ending in a separator yields an
  // empty component.
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Whether `path` is "X:\" + `dir` followed by a separator or its end.
bool under_directory(std::string_view path, const WindowsDirectory& cwd, size_t* rest) {
  if (cwd.dos.empty()) return false;  // the root: spelt the same both ways
  if (path.size() < 3 || path[1] != ':' || !is_separator(path[2])) return false;
  if (ascii_upper(path[0]) != static_cast<char>('A' + cwd.drive)) return false;
  std::string_view tail = path.substr(3);
  if (tail.size() < cwd.dos.size()) return false;
  for (size_t i = 0; i < cwd.dos.size(); ++i) {
    char a = tail[i], b = cwd.dos[i];
    if (is_separator(a) && is_separator(b)) continue;
    if (ascii_lower(a) != ascii_lower(b)) return false;
  }
  // The match must end on a whole component: with "DATA" as the directory, "C:\DATAX" is refused.
  // `rest` is written only on success and then indexes the separator or the end.
  if (tail.size() > cwd.dos.size() && !is_separator(tail[cwd.dos.size()])) return false;
  *rest = 3 + cwd.dos.size();
  return true;
}

}  // namespace

std::u16string cp437_to_utf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char b : bytes) append_utf16(cp437_char(static_cast<uint8_t>(b)), &out);
  return out;
}

std::string utf16_to_cp437(std::u16string_view text, bool* exact) {
  std::string out;
  bool all = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The pre-increment consumes the low half, so a pair yields one byte or one "?".
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    std::optional<uint8_t> b =
        c < 0x80 ? std::optional<uint8_t>(static_cast<uint8_t>(c)) : cp437_from_unicode(c);
    if (!b) all = false;
    out.push_back(b ? static_cast<char>(*b) : '?');
  }
  if (exact) *exact = all;
  return out;
}

std::optional<WindowsDirectory> windows_directory(std::u16string_view host_cwd) {
  if (host_cwd.size() < 2 || host_cwd[1] != u':') return std::nullopt;
  char16_t letter = host_cwd[0];
  if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
  if (letter < u'A' || letter > u'Z') return std::nullopt;
  WindowsDirectory d;
  d.drive = static_cast<uint8_t>(letter - u'A');
  d.host = std::u16string(host_cwd);
  // "E:\" strips down to nothing, which marks the root for under_directory. Only this view is
  // trimmed; `host` keeps its trailing separator.
  std::u16string_view rest = host_cwd.substr(2);
  while (!rest.empty() && (rest.front() == u'\\' || rest.front() == u'/')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == u'\\' || rest.back() == u'/')) rest.remove_suffix(1);
  d.dos = utf16_to_cp437(rest);
  for (char& c : d.dos) {
    if (c == '/') c = '\\';
  }
  return d;
}

bool host_device_name(std::string_view dos_path) {
  std::string_view last = last_component(dos_path);
  // These two alone are the names windows_path maps itself.
  if (ascii_iequal(last, "NUL") || ascii_iequal(last, "CON")) return false;
  // Cut at the first dot, then trimmed of blanks: "COM1 .TXT" is tested as "COM1".
  std::string_view base = last.substr(0, last.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (ascii_iequal(base, name)) return true;
  }
  // Exactly four characters, so "COM10" and "LPT" are ordinary names.
  return base.size() == 4 &&
         (ascii_iequal(base.substr(0, 3), "COM") || ascii_iequal(base.substr(0, 3), "LPT")) &&
         base[3] >= '0' && base[3] <= '9';
}

std::u16string windows_path(std::string_view dos_path, const WindowsDirectory& cwd, bool reading) {
  std::string_view last = last_component(dos_path);
  // Devices are settled before the directory is looked at, so the folder part is dropped.
  if (ascii_iequal(last, "NUL")) return u"NUL";
  if (ascii_iequal(last, "CON")) return reading ? u"CONIN$" : u"CONOUT$";

  std::u16string host;
  size_t from = 0;
  if (under_directory(dos_path, cwd, &from)) {
    host = cwd.host;
    while (!host.empty() && host.back() == u'\\') host.pop_back();
  }
  for (size_t i = from; i < dos_path.size(); ++i) {
    char c = dos_path[i];
    if (is_separator(c)) {
      // Doubled separators mean nothing to DOS; the long-path form takes none.
      if (!host.empty() && host.back() == u'\\' && i > 0) continue;
      host.push_back(u'\\');
    } else {
      append_utf16(cp437_char(static_cast<uint8_t>(c)), &host);
    }
  }
  // The prefix is valid only before a full drive path with backslashes, which the loop has already
  // produced; relative paths stay as they are.
  bool absolute = host.size() >= 3 && host[1] == u':' && host[2] == u'\\';
  if (absolute && host.size() >= kHostPathLimit - 1) host.insert(0, u"\\\\?\\");
  return host;
}

namespace {

// Where the program name (quoted parts keep blanks, as the host reads
// argv[0]) ends.
size_t program_name_end(std::u16string_view line) {
  size_t i = 0;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    if (line[i] == u'"') {
      // Quotes only toggle here and backslashes escape nothing, so "C:\My Tools"\vortelan.exe with
      // its quotes is one name.
      quoted = !quoted;
    } else if (!quoted && (line[i] == u' ' || line[i] == u'\t')) {
      break;
    }
  }
  return i;
}

}  // namespace

std::u16string_view command_line_tail(std::u16string_view line) {
  size_t i = program_name_end(line);
  while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
  return line.substr(i);
}

std::u16string command_line_arguments(std::u16string_view line) {
  size_t i = program_name_end(line);
  bool quoted = false;
  // The arguments as the C runtime splits them: blanks outside quotes
  // separate, quotes group and go, 2n backslashes before a quote are n
  // and the quote groups, 2n+1 are n and a quote; "" inside quotes is one.
  // cmd.exe leaves a blank before ">" and "&", and Explorer quotes every
  // path it copies: neither may become part of the name.
  std::u16string tail;
  quoted = false;
  for (;;) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= line.size()) break;
    // Each pass of the outer loop adds one argument; an empty one at the front leaves no blank
    // behind.
    if (!tail.empty()) tail.push_back(u' ');
    for (;;) {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == u'\\') {
        ++i;
        ++backslashes;
      }
      bool copy = true;
      if (i < line.size() && line[i] == u'"') {
        if (backslashes % 2 == 0) {
          // A doubled quote inside quotes skips the first and copies the second, and the quoting
          // stays open.
          if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
            ++i;
          } else {
            copy = false;
            quoted = !quoted;
          }
        }
        // Halving rounds down: two backslashes leave one and the quote groups; three also leave
        // one, but the quote is copied.
        backslashes /= 2;
      }
      tail.append(backslashes, u'\\');
      // Tested after the backslashes are appended, so those ending an argument are kept, and
      // before line[i] is read, so the end of the line is never passed.
      if (i >= line.size() || (!quoted && (line[i] == u' ' || line[i] == u'\t'))) break;
      if (copy) tail.push_back(line[i]);
      ++i;
    }
  }
  return tail;
}

}  // namespace vt
