#include "convert/guards.h"

#include <optional>

#include "base/error.h"
#include "base/reason.h"
#include "textfile/absolute_name.h"
#include "textfile/device_name.h"

namespace vt {

std::optional<AbsoluteName> file_name(Dos& dos, std::string_view name) {
  if (device_code(name) != kDeviceNone) return std::nullopt;
  try {
    AbsoluteName absolute = absolute_name(dos, name);
    if (!absolute.wildcard) return absolute;
  } catch (const Error& error) {
    if (error.code != kErrBadFileName) throw;
  }
  return std::nullopt;
}

void check_output(Runtime& rt, std::string_view input, std::string_view backup) {
  if (!rt.flags.stdout_redirected) return;
  Dos& dos = rt.dos;
  FileId out;
  if (!dos.handle_identity(kStdOut, &out)) return;
  for (std::string_view name : {input, backup}) {
    std::optional<AbsoluteName> file = file_name(dos, name);
    FileId id;
    if (file && dos.path_identity(file->spelt, &id) && id == out) raise_error(kErrFileAlreadyOpen);
  }
}

void refuse_held_elsewhere(Dos& dos, const DosResult& opened, std::string_view name) {
  // Another program holds the file open so that nothing else may read it:
  // the interpreter's copy would fail too, and the run end in a missing or
  // stale backup. The lock cannot be taken, so the run stops here.
  if (opened.error == kDosAccessDenied && dos.extended_error() == kExtSharingViolation) {
    raise_because(kErrPermissionDenied, {Why::kHeldByProgram, std::string(name)});
  }
}

void lock_input(Runtime& rt, std::string_view input) {
  Dos& dos = rt.dos;
  std::optional<AbsoluteName> name = file_name(dos, input);
  if (!name) return;
  DosResult opened = dos.open(name->spelt, kAccessRead);
  if (opened.failed()) {
    refuse_held_elsewhere(dos, opened, name->spelt);
    return;
  }
  rt.input_lock = opened.value;
  DosResult info = dos.get_device_info(opened.value);
  if (!info.failed() && (info.value & kDevCharacter) != 0) return;
  DosResult locked = dos.lock(opened.value, kLockOffset, kLockLength);
  if (locked.failed() && locked.error == kDosLockViolation) {
    raise_because(kErrPermissionDenied, {Why::kHeldByRun, name->spelt});
  }
}

}  // namespace vt
