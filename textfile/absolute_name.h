// The absolute form of a file name: drive, colon, directory path from the
// root, and the name under the eight-plus-three rules.
#ifndef VORTELAN_TEXTFILE_ABSOLUTE_NAME_H_
#define VORTELAN_TEXTFILE_ABSOLUTE_NAME_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "textfile/device_name.h"

namespace vt {

constexpr size_t kMaxAbsoluteName = 129;

struct AbsoluteName {
  // From the root, letters a to z upper-cased: what the same-file test compares.
  std::string upper;
  // What DOS is handed, with the user's letter case: the same name, except
  // that a relative name stays relative to the working directory ("C:X",
  // "C:..\\X"), so that the host finds the real one by its own bytes.
  std::string spelt;
  bool wildcard = false;  // holds "*" or "?": the open refuses it with 64
};

// Raises 64 "Bad file name" for a name that breaks the rules, 68 "Device
// unavailable" when the drive of a relative name does not exist. The limit
// of 129 characters counts what the user gave and not the working
// directory's part, which a DOS current directory kept short and a host's
// does not; `upper` holds that part as DOS gives it, upper-cased.
AbsoluteName absolute_name(Dos& dos, std::string_view name);

// The folder of a DOS name, as DOS takes a folder's name: "C:." (or ".")
// for a name in the working folder, "C:\\" for one in the root.
std::string folder_of_name(std::string_view name);

// Whether the 8.3 rules cut this part of a name: a base over eight
// characters (the ninth starts the extension), an extension over three.
bool cut_by_83_rules(std::string_view part);

}  // namespace vt

#endif  // VORTELAN_TEXTFILE_ABSOLUTE_NAME_H_
