// DOS names on the host file system.
//
// Drive C: is the host root and its current directory is the host working
// directory; no other drive exists. Names reach the host case-insensitively
// (ASCII letters only): an exact spelling wins, otherwise the first match in
// byte order, and a component that is not there keeps its spelling, so a
// created file gets the name as the program spelt it.
#ifndef VORTELAN_PLATFORM_POSIX_NAMES_H_
#define VORTELAN_PLATFORM_POSIX_NAMES_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// How name bytes cross between code page 437 and the host. Empty functions
// pass the bytes unchanged (a host whose charset is not UTF-8).
struct NameCodec {
  std::function<std::string(std::string_view cp437)> to_host;
  // Nothing when the host text has no CP437 form.
  std::function<std::optional<std::string>(std::string_view host)> to_dos;
};

// The CP437 <-> UTF-8 codec when `utf8`, else the pass-through one.
NameCodec host_name_codec(bool utf8);

// Whether the locale's charset (LC_CTYPE as the environment sets it) is UTF-8.
bool host_charset_is_utf8();

// CP437 text to host bytes.
std::string name_to_host(std::string_view cp437, const NameCodec& codec);
// Host bytes to CP437; host text with no CP437 form is kept as it is, so a
// folder of such a name still maps back to itself (see `host_path`).
std::string name_to_dos(std::string_view host, const NameCodec& codec);
// Host text to CP437 character by character, "?" for each character (or
// stray byte) with no CP437 form: for the command line, where such a
// name is then refused as a bad file name rather than reaching a wrong file.
std::string text_to_dos(std::string_view host, const NameCodec& codec);

// The host path of a DOS path ("C:\DIR\NAME", "\DIR\NAME", "DIR\NAME"; "\"
// and "/" both separate). A relative path stays relative to the host working
// directory. The last component "NUL" or "CON" (any case, any folder) is
// the null device or the terminal. An absolute path under the working
// directory `host_cwd` (when given) takes its host bytes for that part; the
// rest reaches the host through the codec only, so that a name and its
// backup always agree.
struct HostLookup {
  enum Error { kNone, kNoDrive, kAmbiguous };
  std::optional<std::string> path;  // nothing on an error
  Error error = kNone;
};
// How a component is found in a folder: the entry of `dir` ("" for the
// working folder) that `spelt` names, the exact spelling first, else the one
// case-insensitive match; nothing when none is there, and `ambiguous` set
// where two or more match and no exact spelling. The default asks the host.
using EntrySearch = std::function<std::optional<std::string>(
    const std::string& dir, const std::string& spelt, bool* ambiguous)>;
std::optional<std::string> find_entry(const std::string& dir, const std::string& spelt,
                                      bool* ambiguous);
// The parts of that search: the entries of the folder `path` from `at` (a
// folder's handle, or AT_FDCWD), "." and ".." left out, nothing (errno set)
// where it cannot be read; and the one entry of `names` that is `spelt` but
// for ASCII letter case, nothing where none is or two or more are.
std::optional<std::vector<std::string>> folder_entries(int at, const std::string& path);
std::optional<std::string> case_match(const std::vector<std::string>& names, std::string_view spelt,
                                      bool* ambiguous);
HostLookup host_lookup(std::string_view dos_path, const NameCodec& codec, std::string_view host_cwd,
                       const EntrySearch& search = {});
// The same without a working directory; nothing on any error.
std::optional<std::string> host_path(std::string_view dos_path, const NameCodec& codec);

// The host working directory in the form of DOS function 47h: from the root,
// without leading backslash, components joined by "\" ("/" gives "").
std::string dos_directory(std::string_view host_cwd, const NameCodec& codec);

// An absolute host path as a DOS path: "C:" and its components joined by "\".
std::string dos_path_of(std::string_view host_absolute, const NameCodec& codec);

}  // namespace vt

#endif  // VORTELAN_PLATFORM_POSIX_NAMES_H_
