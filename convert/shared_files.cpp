#include "convert/shared_files.h"

#include <optional>
#include <string>

#include "base/error.h"
#include "convert/backup.h"
#include "convert/dos_handle.h"
#include "convert/guards.h"
#include "platform/ascii.h"
#include "textfile/absolute_name.h"
#include "textfile/device_name.h"
#include "textfile/file_errors.h"
#include "textfile/file_record.h"

namespace vt {

namespace {

constexpr int kBackupFile = 1;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Whether the 8.3 rules cut this part: a base over eight characters (the
// ninth starts the extension), an extension over three.
bool cut_by_rules(std::string_view part) {
  if (part == "." || part == "..") return false;
  size_t dot = part.find('.');
  std::string_view base = part.substr(0, dot);
  if (base.size() > 8) return true;
  return dot != std::string_view::npos && part.size() - dot - 1 > 3;
}

// Raises 64 where a part that the 8.3 rules cut is there by its uncut
// spelling: DOS could not have reached that entry, and the cut name
// reaches another one or none.
void refuse_cut_parts(Dos& dos, std::string_view name) {
  size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  while (start < name.size()) {
    size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    if (end > start && cut_by_rules(name.substr(start, end - start))) {
      DosResult uncut = dos.name_kind(name.substr(0, end));
      if (!uncut.failed() || uncut.error == kDosBadName) raise_error(kErrBadFileName);
    }
    start = end + 1;
  }
}

// The identity of the file behind a handle, of the file a name holds.
std::optional<FileId> identity_of(Dos& dos, uint16_t handle) {
  FileId id;
  if (!dos.handle_identity(handle, &id)) return std::nullopt;
  return id;
}

// Opens the backup by name for reading: its identity and length, or 75.
struct Opened {
  FileId id;
  uint64_t length = 0;
  bool known = false;
};
Opened measure(Dos& dos, const std::string& name) {
  DosResult opened = dos.open(name, kAccessRead);
  if (opened.failed()) raise_error(kErrPathFileAccess);
  // Closed however the calls on it end; a trap or a critical error on the
  // way is the error to report.
  DosHandle file(dos, opened.value);
  Opened out;
  std::optional<FileId> id = identity_of(dos, file.get());
  DosResult at = dos.seek(file.get(), kSeekEnd, 0, &out.length);
  DosResult closed = file.close();
  if (at.failed() || closed.failed()) raise_error(kErrPathFileAccess);
  if (id) {
    out.id = *id;
    out.known = true;
  }
  return out;
}

}  // namespace

void check_output_first(Runtime& rt, std::string_view tail) {
  if (tail.empty() || !rt.flags.stdout_redirected) return;
  // A relative name on another drive is for the steps after the title to
  // look at: such a drive may have no current folder (68).
  if (tail.size() >= 2 && tail[1] == ':' && (tail.size() == 2 || !is_separator(tail[2])) &&
      ascii_upper(tail[0]) != static_cast<char>('A' + rt.dos.current_drive())) {
    return;
  }
  std::string backup(tail);
  if (tail.size() >= 4) backup = std::string(tail.substr(0, tail.size() - 4)) + ".BAK";
  try {
    check_output(rt, tail, backup);
  } catch (const OutOfHostMemory&) {
    throw;
  } catch (const Error& error) {
    if (error.code == kErrFileAlreadyOpen) rt.dos.force_duplicate(kStdErr, kStdOut);
    throw;
  }
}

void find_input(Runtime& rt, std::string_view input, std::string_view command) {
  if (device_code(input) != kDeviceNone || command.size() > kMaxCommandLength) return;
  Dos& dos = rt.dos;
  AbsoluteName name = absolute_name(dos, input);
  if (name.wildcard) return;  // refused by the open, in its place
  refuse_cut_parts(dos, input);
  DosResult kind = dos.name_kind(name.spelt);
  if (kind.failed()) {
    if (kind.error == kDosFileNotFound) raise_error(kErrFileNotFound);
    if (kind.error == kDosPathNotFound) raise_error(kErrPathNotFound);
    if (kind.error == kDosBadName) raise_error(kErrBadFileName);
    return;  // the steps after find what is wrong with it
  }
  if (kind.value == kKindDangling) raise_error(kErrFileNotFound);
}

void check_file_kinds(Runtime& rt, std::string_view input, std::string_view backup) {
  Dos& dos = rt.dos;
  if (std::optional<AbsoluteName> name = file_name(dos, input)) {
    DosResult kind = dos.name_kind(name->spelt);
    if (!kind.failed() && kind.value == kKindOther) raise_error(kErrPathFileAccess);
  }
  std::optional<AbsoluteName> name = file_name(dos, backup);
  if (!name) return;
  refuse_cut_parts(dos, backup);
  DosResult kind = dos.name_kind(name->spelt);
  if (kind.failed()) {
    if (kind.error == kDosBadName) raise_error(kErrBadFileName);
    return;  // no backup yet, or one the steps after find fault with
  }
  // Made from the input's name, it would overwrite a file of another name.
  if (kind.value == kKindAlias) raise_error(kErrBadFileName);
  if (kind.value == kKindOther || kind.value == kKindDangling) raise_error(kErrPathFileAccess);
}

void lock_backup(Runtime& rt, std::string_view backup) {
  Dos& dos = rt.dos;
  std::optional<AbsoluteName> name = file_name(dos, backup);
  if (!name) return;
  FileId id;
  if (!dos.path_identity(name->spelt, &id)) return;  // none yet: the copy makes it
  // A host lock belongs to the handle that took it: a second one on a file
  // the run holds already would refuse the run itself.
  for (const std::optional<uint16_t>& held : {rt.backup_lock, rt.input_lock}) {
    if (held && identity_of(dos, *held) == id) return;
  }
  DosResult opened = dos.open(name->spelt, kAccessRead);
  if (opened.failed()) {
    refuse_held_elsewhere(dos, opened);
    return;  // the steps after find what is wrong with it
  }
  // Held from here, for the end sequence to close; the lock of an older
  // file under the name goes with it.
  std::optional<uint16_t> old = rt.backup_lock;
  rt.backup_lock = opened.value;
  if (old) dos.close(*old);
  DosResult info = dos.get_device_info(opened.value);
  if (!info.failed() && (info.value & kDevCharacter) != 0) return;
  DosResult locked = dos.lock(opened.value, kLockOffset, kLockLength);
  if (locked.failed() && locked.error == kDosLockViolation) raise_error(kErrPermissionDenied);
}

KeptBackup keep_backup(Runtime& rt, std::string_view backup) {
  KeptBackup kept;
  FileRecord* file1 = rt.files.record(kBackupFile);
  if (file1 == nullptr || file1->has(kCharDevice)) return kept;
  std::optional<AbsoluteName> name = file_name(rt.dos, backup);
  if (!name) return kept;
  std::optional<FileId> converted = identity_of(rt.dos, file1->handle);
  Opened now = measure(rt.dos, name->spelt);
  if (!converted || !now.known) return kept;
  // The check compared the file of the name; file 1 must be that one.
  if (*converted != now.id) raise_error(kErrPathFileAccess);
  kept.known = true;
  kept.id = now.id;
  kept.length = now.length;
  return kept;
}

void commit_backup(Runtime& rt) {
  FileRecord* file1 = rt.files.record(kBackupFile);
  if (file1 == nullptr) return;
  if (rt.dos.commit(file1->handle).failed()) {
    raise_transfer_error(rt.dos, rt.version, file1->has(kCharDevice));
  }
}

namespace {

// Tells the put-back that the backup's name no longer holds the data, and
// where the converted file is still whole: behind the handle of its lock,
// with the identity and length that the backup check compared.
void note_backup_changed(Runtime& rt, const KeptBackup& kept) {
  if (!rt.keeping) return;
  rt.keeping->backup_changed = true;
  if (!rt.backup_lock) return;
  uint16_t held = *rt.backup_lock;
  uint64_t length = 0;
  if (identity_of(rt.dos, held) != kept.id) return;
  if (rt.dos.seek(held, kSeekEnd, 0, &length).failed() || length != kept.length) return;
  rt.keeping->whole_backup = held;
}

}  // namespace

void check_backup_kept(Runtime& rt, std::string_view backup, const KeptBackup& kept) {
  if (!kept.known) return;
  std::optional<AbsoluteName> name = file_name(rt.dos, backup);
  bool same = false;
  if (name) {
    try {
      Opened now = measure(rt.dos, name->spelt);
      same = now.known && now.id == kept.id && now.length == kept.length;
    } catch (const Error&) {
      note_backup_changed(rt, kept);
      throw;
    }
  }
  if (!same) {
    note_backup_changed(rt, kept);
    raise_error(kErrPathFileAccess);
  }
}

}  // namespace vt
