// The absolute-name builder: the first byte picks a working directory, the
// rest is the name. Any name may be refused (64, or 68 for a relative name
// on a drive that does not exist); a name that is accepted must keep the
// rules, and building it again must give it back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/ascii.h"
#include "platform/sim/dos_sim.h"
#include "textfile/absolute_name.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

struct WorkingDirectory {
  const char* dir;   // as DOS gives it: from the root, no leading backslash
  bool short_names;  // every component keeps the eight-plus-three rules
};

constexpr WorkingDirectory kDirectories[] = {
    {"", true},
    {"WORK", true},
    {"work\\Data", true},
    {"A\\B\\C\\D\\E\\F", true},
    {"LONGNAME.EXT\\SUBDIR12\\AB.C\\X1234567\\Y1234567\\Z1234567\\W1234567\\V1234567\\U123", true},
    {"Long Folder Name.with dots", false},
};

bool separator(char c) {
  return c == '\\' || c == '/';
}

bool refused(char c) {
  return static_cast<uint8_t>(c) < 0x20 ||
         std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

// One component of the name: not "." or "..", no leading dot, at most
// one dot, at most eight characters before it and three after it.
bool short_component(std::string_view c) {
  if (c.empty()) return true;
  if (c.front() == '.') return false;
  const size_t dot = c.find('.');
  if (dot == std::string_view::npos) return c.size() <= 8;
  return dot <= 8 && c.find('.', dot + 1) == std::string_view::npos && c.size() - dot - 1 <= 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const WorkingDirectory& wd = kDirectories[bytes[0] % std::size(kDirectories)];
  const std::string name(reinterpret_cast<const char*>(bytes + 1), size - 1);

  // A NUL ends the name.
  const std::string_view used = std::string_view(name).substr(0, name.find('\0'));
  const bool drive_given = used.size() >= 2 && used[1] == ':';
  const std::string_view path = used.substr(drive_given ? 2 : 0);
  const bool rooted = !path.empty() && separator(path[0]);
  const char drive = drive_given ? vt::ascii_upper(used[0]) : 'C';

  vt::SimDos sim;
  sim.set_cwd(wd.dir);
  vt::AbsoluteName got;
  try {
    got = vt::absolute_name(sim, name);
  } catch (const vt::Error& e) {
    check(e.code == vt::kErrBadFileName || e.code == vt::kErrDeviceUnavailable,
          "refused with 64 or 68 only");
    if (e.code == vt::kErrDeviceUnavailable) {
      check(!rooted && drive != 'C', "68 only for a relative name on a drive other than C:");
    }
    return 0;
  }

  const std::string& up = got.upper;
  // The working directory's part does not count against the limit.
  const size_t wd_part = rooted ? 0 : std::strlen(wd.dir) + (*wd.dir ? 1 : 0);
  check(up.size() >= 3 && up.size() <= vt::kMaxAbsoluteName + wd_part, "length from 3 to 129");
  check(up[0] == drive && up[1] == ':' && separator(up[2]), "drive, colon, separator");
  check(rooted || drive == 'C', "a relative name only on the current drive");
  if (rooted) {
    check(up.size() == got.spelt.size(), "both forms of a rooted name have the same length");
    for (size_t i = 0; i < up.size(); ++i) {
      check(up[i] == vt::ascii_upper(got.spelt[i]), "upper is spelt with a to z upper-cased");
    }
  } else {
    check(up[2] == '\\', "a relative name goes from the working directory");
    check(got.spelt.size() >= 2 && got.spelt[0] == drive && got.spelt[1] == ':' &&
              (got.spelt.size() == 2 || !separator(got.spelt[2])),
          "a relative name is handed on relative");
  }
  for (size_t i = 0; i < up.size(); ++i) {
    check(up[i] < 'a' || up[i] > 'z', "no small letters in upper");
    if (i >= 2) check(!refused(up[i]), "no refused byte after the drive");
  }
  // Even where the eight-plus-three rules drop it, or in the drive's place.
  check(got.wildcard == (used.find_first_of("*?") != std::string_view::npos),
        "the wildcard mark says whether the name holds * or ?");

  if (!wd.short_names) return 0;
  size_t start = 3;
  for (size_t i = 3; i <= up.size(); ++i) {
    if (i == up.size() || separator(up[i])) {
      check(short_component(std::string_view(up).substr(start, i - start)),
            "every component keeps the eight-plus-three rules");
      start = i + 1;
    }
  }
  // An absolute name is its own absolute name (from the root, the working
  // directory's part counts like any other, so it may then be too long).
  for (const std::string& again : {got.upper, got.spelt}) {
    if (again == got.upper && up.size() > vt::kMaxAbsoluteName) continue;
    vt::AbsoluteName twice;
    try {
      twice = vt::absolute_name(sim, again);
    } catch (const vt::Error&) {
      check(false, "an accepted name is accepted again");
    }
    check(twice.upper == got.upper, "building the name again keeps upper");
    check(twice.spelt == again, "building the name again keeps its spelling");
  }
  return 0;
}
