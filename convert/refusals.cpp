#include "convert/refusals.h"

#include <optional>
#include <string>

#include "base/error.h"
#include "base/reason.h"
#include "convert/backup.h"
#include "platform/ascii.h"
#include "platform/dos_names.h"
#include "textfile/absolute_name.h"
#include "textfile/device_name.h"

namespace vt {

namespace {

// The absolute form of a file name; nothing for a device name, or for a
// name that the file rules refuse: the steps after report that, in their
// own order.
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

// Raises 64 where a part that the 8.3 rules cut is there by its uncut
// spelling: DOS could not have reached that entry, and the cut name
// reaches another one or none.
void refuse_cut_parts(Dos& dos, std::string_view name) {
  size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  while (start < name.size()) {
    size_t end = start;
    while (end < name.size() && !is_dos_separator(name[end])) ++end;
    if (end > start && cut_by_83_rules(name.substr(start, end - start))) {
      FileFacts facts;
      DosResult uncut = dos.name_facts(name.substr(0, end), &facts);
      if (!uncut.failed() || uncut.error == kDosBadName) {
        raise_because(kErrBadFileName, {Why::kNameCutHeld, std::string(name.substr(0, end))});
      }
    }
    start = end + 1;
  }
}

// Raises 75 for a name that only the host takes as a device: nothing may
// open it, as a read of it could wait for ever.
void refuse_host_device(std::string_view name, const FileFacts& facts) {
  if (facts.kind != kKindHostDevice) return;
  size_t cut = name.find_last_of("\\/:");
  std::string device(name.substr(cut == std::string_view::npos ? 0 : cut + 1));
  device = device.substr(0, device.find('.'));
  while (!device.empty() && device.back() == ' ') device.pop_back();
  for (char& c : device) c = ascii_upper(c);
  raise_because(kErrPathFileAccess, {Why::kHostDevice, std::string(name), device});
}

// The identity of the host file behind a handle, where it is one.
std::optional<FileId> identity_of(Dos& dos, uint16_t handle) {
  FileId id;
  if (!dos.handle_identity(handle, &id)) return std::nullopt;
  return id;
}

std::optional<FileId> identity_at(Dos& dos, std::string_view name) {
  std::optional<AbsoluteName> file = file_name(dos, name);
  FileId id;
  if (!file || !dos.path_identity(file->spelt, &id)) return std::nullopt;
  return id;
}

// Standard error onto a data file writes nothing there: it goes to the
// null device, which the interpreter then inherits too.
void quiet_standard_error(Dos& dos, std::optional<FileId> input, std::optional<FileId> backup) {
  std::optional<FileId> err = identity_of(dos, kStdErr);
  if (!err || (err != input && err != backup)) return;
  DosResult null = dos.open("NUL", kAccessWrite);
  if (null.failed()) return;
  dos.force_duplicate(null.value, kStdErr);
  dos.close(null.value);
}

// The report of a run whose standard output is a data file: where standard
// error goes, or, when that is a data file too, the terminal, else nowhere.
void report_elsewhere(Dos& dos, bool terminal, std::optional<FileId> input,
                      std::optional<FileId> backup) {
  std::optional<FileId> err = identity_of(dos, kStdErr);
  if (!err || (err != input && err != backup)) {
    dos.force_duplicate(kStdErr, kStdOut);
    return;
  }
  DosResult away = terminal ? dos.open("CON", kAccessWrite) : DosResult{0, kDosFileNotFound};
  if (away.failed()) away = dos.open("NUL", kAccessWrite);
  if (away.failed()) return;
  dos.force_duplicate(away.value, kStdOut);
  dos.force_duplicate(away.value, kStdErr);
  dos.close(away.value);
}

[[noreturn]] void refuse(uint16_t code, Why why, const RunFile& file) {
  raise_because(code, Reason{why, file.name});
}

}  // namespace

void check_output_first(Runtime& rt, std::string_view tail) {
  if (tail.empty() || !rt.flags.stdout_redirected) return;
  // A relative name on another drive is for the steps after the title to
  // look at: such a drive may have no current folder (68).
  if (tail.size() >= 2 && tail[1] == ':' && (tail.size() == 2 || !is_dos_separator(tail[2])) &&
      ascii_upper(tail[0]) != static_cast<char>('A' + rt.dos.current_drive())) {
    return;
  }
  Dos& dos = rt.dos;
  std::optional<FileId> out = identity_of(dos, kStdOut);
  if (!out) return;
  // The folder is held from its first look: the run reads it once.
  dos.hold_folder(folder_of_name(tail));
  std::string backup(tail);
  if (tail.size() >= 4) backup = std::string(tail.substr(0, tail.size() - 4)) + ".BAK";
  std::optional<FileId> input_id = identity_at(dos, tail);
  std::optional<FileId> backup_id = identity_at(dos, backup);
  if (out != input_id && out != backup_id) return;
  // The keys come from the terminal, where there is one.
  report_elsewhere(dos, !rt.flags.stdin_redirected, input_id, backup_id);
  raise_error(kErrFileAlreadyOpen);
}

void find_input(Runtime& rt, RunFiles& files, std::string_view given, std::string_view command) {
  RunFile& input = files.input;
  if (device_code(input.name) != kDeviceNone || command.size() > kMaxCommandLength) return;
  Dos& dos = rt.dos;
  AbsoluteName name = absolute_name(dos, input.name);
  if (name.wildcard) return;  // refused by the open, in its place
  refuse_cut_parts(dos, input.name);
  // The folder of both files, held from here on: the backup, its journal
  // and the letter case of every name are looked up in that one folder,
  // read at most once. One that is not there is the look's to report.
  dos.hold_folder(folder_of_name(name.spelt));
  FileFacts facts;
  DosResult looked = dos.name_facts(name.spelt, &facts);
  if (!looked.failed()) refuse_host_device(input.name, facts);
  if (looked.failed()) {
    if (looked.error == kDosFileNotFound) {
      raise_because(kErrFileNotFound, {Why::kNotFound, name.spelt});
    }
    if (looked.error == kDosPathNotFound) {
      raise_because(kErrPathNotFound, {Why::kFolderNotFound, name.spelt});
    }
    if (looked.error == kDosBadName) raise_because(kErrBadFileName, {Why::kNameCase, name.spelt});
    return;  // the steps after find what is wrong with it
  }
  if (facts.kind == kKindDangling) {
    raise_because(kErrFileNotFound, {Why::kDanglingLink, name.spelt});
  }
  // One spelling, one file: the name as typed, where it differs from its
  // upper-cased form, must not be another host entry.
  if (!given.empty() && given != input.name) {
    std::optional<AbsoluteName> as_given = file_name(dos, given);
    FileFacts other;
    if (as_given && !dos.name_facts(as_given->spelt, &other).failed() && other.id != facts.id) {
      raise_because(kErrBadFileName,
                    Reason{Why::kTwoSpellings, std::string(given), std::string(input.name)});
    }
  }
  input.absolute = std::move(name);
  input.found = facts;
}

void check_file_kinds(Runtime& rt, RunFiles& files) {
  Dos& dos = rt.dos;
  RunFile& input = files.input;
  if (input.found && !input.found->dos_device) {
    const FileFacts& in = *input.found;
    if (in.kind != kKindFile && in.kind != kKindFolder) {
      refuse(kErrPathFileAccess, Why::kNotPlainFile, input);
    }
    if (in.kind == kKindFile && in.links > 1) refuse(kErrPathFileAccess, Why::kInputLinked, input);
  }
  RunFile& backup = files.backup;
  backup.absolute = file_name(dos, backup.name);
  if (!backup.resolved()) return;
  refuse_cut_parts(dos, backup.name);
  FileFacts facts;
  DosResult looked = dos.name_facts(backup.spelt(), &facts);
  if (looked.failed()) {
    if (looked.error == kDosBadName) {
      raise_because(kErrBadFileName, {Why::kNameCase, backup.spelt()});
    }
    return;  // no backup yet, or one the steps after find fault with
  }
  refuse_host_device(backup.name, facts);
  backup.found = facts;
  if (facts.dos_device) return;
  // Made from the input's name, it would overwrite a file of another name.
  if (facts.alias) refuse(kErrBadFileName, Why::kBackupAlias, backup);
  if (facts.link) refuse(kErrPathFileAccess, Why::kBackupLink, backup);
  if (facts.kind != kKindFile || facts.mount_point) {
    refuse(kErrPathFileAccess, Why::kNotPlainFile, backup);
  }
  if (facts.links > 1) refuse(kErrPathFileAccess, Why::kBackupLinked, backup);
  // A file system that keeps no owner passes.
  bool input_owner = input.found && input.found->owner != FileFacts::Owner::kUnknown &&
                     input.found->owner_id == facts.owner_id;
  if (facts.owner == FileFacts::Owner::kOther && !input_owner) {
    refuse(kErrPathFileAccess, Why::kOtherOwner, backup);
  }
}

void check_output(Runtime& rt, const RunFiles& files) {
  Dos& dos = rt.dos;
  auto id_of = [](const RunFile& f) -> std::optional<FileId> {
    if (!f.is_file()) return std::nullopt;
    return f.found->id;
  };
  std::optional<FileId> input = id_of(files.input);
  std::optional<FileId> backup = id_of(files.backup);
  quiet_standard_error(dos, input, backup);
  if (!rt.flags.stdout_redirected) return;
  std::optional<FileId> out = identity_of(dos, kStdOut);
  if (out && (out == input || out == backup)) raise_error(kErrFileAlreadyOpen);
}

void refuse_read_only_input(const Runtime& rt, const RunFiles& files) {
  const RunFile& input = files.input;
  if (!input.is_file() || input.found->dos_device) return;
  if (files.input_writable) return;
  (void)rt;
  refuse(kErrPathFileAccess, Why::kInputReadOnly, input);
}

}  // namespace vt
