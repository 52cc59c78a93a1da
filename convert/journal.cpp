#include "convert/journal.h"

#include <array>
#include <new>
#include <optional>

#include "base/error.h"
#include "base/reason.h"
#include "convert/dos_handle.h"
#include "convert/locks.h"
#include "runtime/journal_record.h"

namespace vt {

namespace {

// A lock taken on a journal that the run opened, then found removed and
// made again by the run that held it: the name reaches another file. The
// claim is tried again, a few times, before it counts as held.
constexpr int kClaimTries = 3;

[[noreturn]] void refuse_claim(uint16_t code, Why why, const RunFiles& files) {
  raise_because(code, Reason{why, files.journal.name, files.backup.name});
}

// The journal's bytes from its start, as far as a journal can go; false
// where a read is refused.
bool read_all(Dos& dos, uint16_t handle, std::string* out) {
  uint64_t at = 0;
  if (dos.seek(handle, kSeekStart, 0, &at).failed()) return false;
  std::array<uint8_t, kJournalMaxBytes + 1> buf;
  size_t got = 0;
  while (got < buf.size()) {
    DosResult r = dos.read(handle, buf.data() + got, static_cast<uint16_t>(buf.size() - got));
    if (r.failed()) return false;
    if (r.value == 0) break;
    got += r.value;
  }
  out->assign(reinterpret_cast<const char*>(buf.data()), got);
  return true;
}

// What a journal that was there records: a cut (kept for the run to
// decide on), nothing (taken over), or it is no journal of this format
// (refused, left as it is).
std::optional<JournalRecord> recorded_cut(Dos& dos, uint16_t handle, const RunFiles& files,
                                          size_t* length) {
  std::string bytes;
  if (!read_all(dos, handle, &bytes)) {
    refuse_claim(kErrPathFileAccess, Why::kJournalNotMade, files);
  }
  *length = bytes.size();
  JournalRead found = read_journal(bytes);
  switch (found.found) {
    case JournalFound::kCut:
      return found.record;
    case JournalFound::kOtherFormat:
      raise_because(kErrFileAlreadyExists, Reason{Why::kJournalOtherFormat, files.journal.name});
    case JournalFound::kNotAJournal:
      raise_because(kErrFileAlreadyExists, Reason{Why::kNotAJournal, files.journal.name});
    default:
      return std::nullopt;
  }
}

// The record written over the journal from its start, the rest of a
// longer one cut off: 0, or the error to raise (61 where a write falls
// short, a full disk; else 75).
uint16_t rewrite(Dos& dos, HeldJournal& journal, const JournalRecord& record) {
  std::string text = journal_text(record);
  uint64_t at = 0;
  if (dos.seek(journal.handle, kSeekStart, 0, &at).failed()) return kErrPathFileAccess;
  DosResult r = dos.write(journal.handle, reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<uint16_t>(text.size()));
  if (r.failed()) return kErrPathFileAccess;
  if (r.value != text.size()) return kErrDiskFull;
  uint8_t none = 0;
  if (journal.length > text.size() && dos.write(journal.handle, &none, 0).failed()) {
    return kErrPathFileAccess;
  }
  journal.length = text.size();
  journal.written = record;
  return 0;
}

// The input's name in its folder, as the journal records it.
std::string leaf_of(const RunFile& file) {
  const std::string& upper = file.absolute->upper;
  size_t cut = upper.find_last_of("\\:");
  return cut == std::string::npos ? upper : upper.substr(cut + 1);
}

// The journal's name, once it is taken, holds a plain file of its own:
// what is opened there is never a link's target.
void look_at_name(Dos& dos, RunFiles& files) {
  FileFacts facts;
  DosResult r = dos.name_facts(files.journal.spelt(), &facts);
  if (r.failed()) {
    if (r.error == kDosFileNotFound) return;
    refuse_claim(kErrPathFileAccess, Why::kJournalNotMade, files);
  }
  if (!plain_file(facts)) {
    refuse_claim(kErrPathFileAccess, Why::kNotPlainFile, files);
  }
  files.journal.found = facts;
}

// The journal made anew, or the one there opened: its handle, or nothing
// when the name is taken and what holds it is to be looked at again.
// `taken_over` tells the one that was there.
std::optional<uint16_t> make_or_open(Dos& dos, RunFiles& files, bool* taken_over) {
  *taken_over = false;
  DosResult made = dos.create_new(files.journal.spelt(), 0);
  if (!made.failed()) return made.value;
  *taken_over = true;
  if (made.error != kDosFileExists) refuse_claim(kErrPathFileAccess, Why::kJournalNotMade, files);
  look_at_name(dos, files);
  DosResult opened = dos.open(files.journal.spelt(), kAccessReadWrite);
  if (opened.failed()) {
    if (opened.error == kDosFileNotFound) return std::nullopt;  // gone meanwhile
    refuse_held_elsewhere(dos, opened, files.journal.name);
    refuse_claim(kErrPathFileAccess, Why::kJournalNotMade, files);
  }
  return opened.value;
}

// A journal that no live run holds is taken over: what it held is the
// claim of a run that died before its cut, and goes.
bool take_over(Dos& dos, uint16_t handle) {
  uint64_t at = 0;
  uint8_t none = 0;
  return !dos.seek(handle, kSeekStart, 0, &at).failed() && !dos.write(handle, &none, 0).failed();
}

// Whether the journal's name still reaches the file behind `handle`.
bool name_reaches(Dos& dos, const RunFiles& files, uint16_t handle) {
  FileFacts by_name;
  FileFacts held;
  return !dos.name_facts(files.journal.spelt(), &by_name).failed() && !by_name.link &&
         !dos.handle_facts(handle, &held).failed() && by_name.id == held.id;
}

// Locks the journal behind `journal`: 70 while another run holds it; on a
// drive whose host refuses the lock, the refusal of that drive.
void lock_claim(Dos& dos, const RunFiles& files, DosHandle& journal, bool taken_over) {
  DosResult locked = dos.lock(journal.get(), kLockOffset, kLockLength);
  if (locked.failed() && locked.error == kDosLockViolation) {
    refuse_claim(kErrPermissionDenied, Why::kBackupClaimed, files);
  }
  if (locked.failed() && locked.error == kDosAccessDenied) {
    if (!taken_over) dos.remove(files.journal.spelt());
    refuse_refused_lock(files.journal.name);
  }
}

// The locked journal, held by the run from here.
void hold_claim(Runtime& rt, RunFiles& files, DosHandle& journal, bool taken_over) {
  Dos& dos = rt.dos;
  // One that was there records a cut of an earlier run, or nothing, or
  // is no journal of this program's.
  size_t length = 0;
  std::optional<JournalRecord> cut;
  if (taken_over) cut = recorded_cut(dos, journal.get(), files, &length);
  if (cut) {
    rt.handover.hold_journal(journal.release(), files.journal.spelt());
    HeldJournal* held = rt.handover.journal_record();
    held->earlier_cut = cut;
    held->cut_recorded = true;
    held->written = *cut;
    held->length = length;
    return;
  }
  // Taken over from a run that died before its cut, or made now: it
  // holds nothing yet. The claim counts once it is on the disk, file and
  // folder.
  if ((taken_over && !take_over(dos, journal.get())) || dos.commit(journal.get()).failed()) {
    dos.remove(files.journal.spelt());
    refuse_claim(kErrPathFileAccess, Why::kJournalNotMade, files);
  }
  rt.handover.hold_journal(journal.release(), files.journal.spelt());
}

}  // namespace

std::string journal_name(std::string_view backup) {
  std::string name(backup.substr(0, backup.size() - kJournalExtension.size()));
  name += kJournalExtension;
  return name;
}

void claim_journal(Runtime& rt, RunFiles& files) {
  // Only a run that resolved its input holds anything to claim for.
  if (!files.input.resolved() || !files.backup.resolved() ||
      (files.backup.found && files.backup.found->kind == kKindDevice)) {
    return;
  }
  Dos& dos = rt.dos;
  files.journal.name = journal_name(files.backup.name);
  files.journal.absolute = absolute_name(dos, files.journal.name);
  if (files.journal.absolute->upper == files.input.absolute->upper) {
    raise_because(kErrBadFileName, Reason{Why::kInputIsJournal, files.input.name});
  }
  for (int attempt = 0; attempt < kClaimTries; ++attempt) {
    bool taken_over = false;
    std::optional<uint16_t> opened = make_or_open(dos, files, &taken_over);
    if (!opened) continue;
    DosHandle journal(dos, *opened);
    lock_claim(dos, files, journal, taken_over);
    if (!name_reaches(dos, files, journal.get())) {
      journal.close();  // removed meanwhile by the run that held it: again
      continue;
    }
    hold_claim(rt, files, journal, taken_over);
    return;
  }
  refuse_claim(kErrPermissionDenied, Why::kBackupClaimed, files);
}

void release_journal(Dos& dos, Handover& handover) {
  std::optional<HeldJournal> held = handover.take_journal();
  if (!held) return;
  // Quiet, and its handle let go however the removal ends: a critical
  // error or a trap on the way leaves a journal that the next run takes
  // over, and the end under way is the one to report.
  DosHandle journal(dos, held->handle);
  try {
    FileFacts by_name;
    FileFacts own;
    // Removed while it is still locked, so that no other run takes it over
    // meanwhile; only the run's own file, by the name it made.
    if (dos.name_facts(held->spelt, &by_name).failed() || by_name.link ||
        dos.handle_facts(journal.get(), &own).failed() || by_name.id != own.id) {
      journal.close();
      return;
    }
    // A host that removes no file while a handle without delete sharing is
    // open on it (a journal taken over) has it removed once it is let go.
    bool removed = !dos.remove(held->spelt).failed();
    journal.close();
    if (!removed) dos.remove(held->spelt);
  } catch (const Error&) {
  } catch (const std::bad_alloc&) {
  }
}

void record_cut(Runtime& rt, const RunFiles& files) {
  HeldJournal* journal = rt.handover.journal_record();
  if (journal == nullptr || !files.compared.known) return;
  Dos& dos = rt.dos;
  JournalRecord record;
  record.input = leaf_of(files.input);
  record.identity = files.compared.input.id;
  record.state = JournalState::kCut;
  record.backup_length = files.compared.sum.length();
  record.backup_checksum = files.compared.sum.value();
  uint16_t code = rewrite(dos, *journal, record);
  // The record, with its folder entry, on the disk before anything is cut.
  if (code == 0 && dos.commit(journal->handle).failed()) code = kErrPathFileAccess;
  if (code != 0) {
    raise_because(code, Reason{Why::kJournalNotWritten, files.journal.name, files.input.name});
  }
  journal->cut_recorded = true;
}

void finish_journal(Runtime& rt) {
  HeldJournal* journal = rt.handover.journal_record();
  if (journal == nullptr) return;
  JournalRecord done = journal->written;
  done.state = JournalState::kDone;
  rewrite(rt.dos, *journal, done);
  release_journal(rt.dos, rt.handover);
}

bool journal_ends_with(const Handover& handover, bool put_back_whole, bool input_opened) {
  const std::optional<HeldJournal>& journal = handover.journal();
  if (!journal || !journal->cut_recorded) return true;
  if (journal->earlier_cut && !input_opened) return false;
  return put_back_whole;
}

}  // namespace vt
