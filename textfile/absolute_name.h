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
  std::string upper;      // letters a to z upper-cased: what the same-file test compares
  std::string spelt;      // the same name with the user's letter case: what DOS is handed
  bool wildcard = false;  // holds "*" or "?": the open refuses it with 64
};

// Raises 64 "Bad file name" for a name that breaks the rules, 68 "Device
// unavailable" when the drive of a relative name does not exist. Both forms
// have the same length; the working directory's part is kept as DOS gives it
// in `spelt` and upper-cased in `upper`.
AbsoluteName absolute_name(Dos& dos, std::string_view name);

}  // namespace vt

#endif  // VORTELAN_TEXTFILE_ABSOLUTE_NAME_H_
