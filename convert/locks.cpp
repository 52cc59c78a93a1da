#include "convert/locks.h"

#include <string>

#include "base/error.h"
#include "base/reason.h"
#include "convert/dos_handle.h"

namespace vt {

namespace {

constexpr uint8_t kReadWrite = kAccessReadWrite;

// The folder part of a DOS name, for the lines that name a folder.
std::string folder_of(std::string_view name) {
  size_t cut = name.find_last_of("\\/:");
  if (cut == std::string_view::npos) return ".";
  return std::string(name.substr(0, cut + 1));
}

// Locks `handle`; a drive without locks goes on unlocked. One whose locks
// refuse the run for another cause than a conflict keeps no other run out:
// the run stops rather than go on unguarded.
void lock_or_refuse(Dos& dos, uint16_t handle, std::string_view name) {
  DosResult locked = dos.lock(handle, kLockOffset, kLockLength);
  if (!locked.failed()) return;
  if (locked.error == kDosLockViolation) {
    raise_because(kErrPermissionDenied, Reason{Why::kHeldByRun, std::string(name)});
  }
  if (locked.error == kDosAccessDenied) refuse_refused_lock(name);
}

bool same_file(Dos& dos, uint16_t handle, const FileFacts& looked) {
  FileFacts held;
  return !dos.handle_facts(handle, &held).failed() && held.id == looked.id;
}

// The run's own lock answers for itself: a backup that is the input's file
// is left to the same-file rule.
bool is_input(const RunFiles& files, const FileFacts& backup) {
  return files.input.found && files.input.found->id == backup.id;
}

}  // namespace

void refuse_refused_lock(std::string_view name) {
  raise_because(kErrPermissionDenied, Reason{Why::kLockRefused, folder_of(name)});
}

void refuse_held_elsewhere(Dos& dos, const DosResult& opened, std::string_view name) {
  // Another program holds the file open so that nothing else may read it:
  // the interpreter's copy would fail too, and the run end in a missing or
  // stale backup. The lock cannot be taken, so the run stops here.
  if (opened.error == kDosAccessDenied && dos.extended_error() == kExtSharingViolation) {
    raise_because(kErrPermissionDenied, Reason{Why::kHeldByProgram, std::string(name)});
  }
}

void lock_input(Runtime& rt, RunFiles& files) {
  RunFile& input = files.input;
  if (!input.is_file()) return;
  Dos& dos = rt.dos;
  DosResult opened = dos.open(input.spelt(), kReadWrite);
  files.input_writable = !opened.failed();
  if (opened.failed()) {
    refuse_held_elsewhere(dos, opened, input.name);
    // Read-only: held for reading, so that no other run takes it meanwhile.
    opened = dos.open(input.spelt(), kAccessRead);
    if (opened.failed()) {
      refuse_held_elsewhere(dos, opened, input.name);
      return;
    }
  }
  DosHandle held(dos, opened.value);
  if (!same_file(dos, held.get(), *input.found)) {
    raise_because(kErrPathFileAccess, Reason{Why::kChanged, input.name});
  }
  rt.handover.hold_input(held.release());
  lock_or_refuse(dos, *rt.handover.input(), input.name);
}

void test_backup_locks(Runtime& rt, const RunFiles& files) {
  const RunFile& backup = files.backup;
  if (!backup.is_file()) return;
  if (is_input(files, *backup.found)) return;
  Dos& dos = rt.dos;
  DosResult opened = dos.open(backup.spelt(), kReadWrite);
  if (opened.failed()) {
    refuse_held_elsewhere(dos, opened, backup.name);
    return;  // the copy finds what is wrong with it
  }
  DosHandle file(dos, opened.value);
  lock_or_refuse(dos, file.get(), backup.name);
  file.close();
}

void lock_backup(Runtime& rt, RunFiles& files) {
  RunFile& backup = files.backup;
  if (!backup.resolved()) return;
  Dos& dos = rt.dos;
  FileFacts facts;
  DosResult looked = dos.name_facts(backup.spelt(), &facts);
  if (looked.failed()) return;  // no copy: the open of file 1 reports it
  if (facts.kind == kKindDevice) return;
  if (!plain_file(facts)) {
    raise_because(kErrPathFileAccess, Reason{Why::kNotPlainFile, backup.name});
  }
  backup.found = facts;
  if (is_input(files, facts)) return;
  // From the copy to the end no other program writes it, where the host
  // keeps sharing modes; the run's own handles still read it, and the
  // commit goes through this one.
  DosResult opened = dos.open(backup.spelt(), kReadWrite | kShareDenyWrite);
  if (opened.failed()) {
    refuse_held_elsewhere(dos, opened, backup.name);
    opened = dos.open(backup.spelt(), kAccessRead);
    if (opened.failed()) return;  // the open of file 1 reports it
  }
  DosHandle held(dos, opened.value);
  if (!same_file(dos, held.get(), facts)) {
    raise_because(kErrPathFileAccess, Reason{Why::kChanged, backup.name});
  }
  rt.handover.hold_backup(held.release());
  lock_or_refuse(dos, *rt.handover.backup(), backup.name);
}

}  // namespace vt
