#include "convert/journal.h"

#include <array>
#include <new>
#include <utility>

#include "base/error.h"
#include "base/reason.h"
#include "convert/guards.h"
#include "textfile/absolute_name.h"
#include "textfile/device_name.h"

namespace vt {

namespace {

constexpr std::string_view kBackupExtension = ".BAK";
constexpr std::string_view kJournalExtension = ".VTJ";

// The last component of an absolute name: the file's name in its folder.
std::string leaf(const std::string& absolute) {
  size_t cut = absolute.find_last_of("\\:");
  return cut == std::string::npos ? absolute : absolute.substr(cut + 1);
}

// Raises `code` (61 for a full disk, else 75) with the reason line of a
// journal that could not be written.
[[noreturn]] void not_written(Runtime& rt, uint16_t code, std::string_view input) {
  std::string name = rt.journal ? rt.journal->name : std::string();
  raise_because(code, Reason{Why::kJournalNotWritten, name, std::string(input)});
}

// The record written over the journal from its start, the rest cut off:
// 0, or the error to raise (61 where a write falls short, a full disk).
uint16_t rewrite(Dos& dos, JournalHold& journal, const JournalRecord& record) {
  std::string text = journal_text(record);
  DosResult r = dos.seek(journal.handle, kSeekStart, 0, nullptr);
  if (r.failed()) return kErrPathFileAccess;
  r = dos.write(journal.handle, reinterpret_cast<const uint8_t*>(text.data()),
                static_cast<uint16_t>(text.size()));
  if (r.failed()) return kErrPathFileAccess;
  if (r.value != text.size()) return kErrDiskFull;
  // What is left past it of a longer record goes.
  if (journal.length > text.size() && dos.write(journal.handle, nullptr, 0).failed()) {
    return kErrPathFileAccess;
  }
  journal.length = text.size();
  journal.written = record;
  return 0;
}

// The journal's bytes as far as a journal can go, from its start.
bool read_all(Dos& dos, uint16_t handle, std::string* out) {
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

JournalRecord record_of(Runtime& rt, std::string_view input) {
  AbsoluteName name = absolute_name(rt.dos, input);
  JournalRecord record;
  record.input = leaf(name.upper);
  rt.dos.path_identity(name.spelt, &record.identity);
  return record;
}

// Removes the journal by the name `spelt` (resolved while it was still
// held), closed first (a host may not remove an open file), then syncs the
// folder through a file held in it. Asks for no memory.
void remove_journal(Dos& dos, uint16_t handle, const std::optional<AbsoluteName>& name,
                    std::optional<uint16_t> in_folder) {
  dos.close(handle);
  if (!name || dos.delete_file(name->spelt).failed()) return;
  if (in_folder) dos.commit(*in_folder);
}

}  // namespace

std::string journal_name(std::string_view backup) {
  std::string_view stem = backup.substr(0, backup.size() - kBackupExtension.size());
  return std::string(stem) + std::string(kJournalExtension);
}

void claim_journal(Runtime& rt, std::string_view input, std::string_view backup) {
  if (device_code(input) != kDeviceNone) return;
  Dos& dos = rt.dos;
  std::string name = journal_name(backup);
  std::optional<AbsoluteName> journal = file_name(dos, name);
  std::optional<AbsoluteName> input_name = file_name(dos, input);
  if (!journal || !input_name) return;  // the steps after refuse such a name
  std::string given(input);
  if (journal->upper == input_name->upper) {
    raise_because(kErrBadFileName, Reason{Why::kInputIsJournal, std::string(input)});
  }
  // Made before the journal's handle is, so that no allocation can fail
  // between the open and the hold that the end sequence closes.
  JournalHold hold;
  hold.name = name;
  DosResult made = dos.create_new(journal->spelt);
  bool fresh = !made.failed();
  if (!fresh) {
    // A full disk shows in the record's write; a create that fails is 75.
    if (made.error != kDosFileExists) {
      raise_because(kErrPathFileAccess, Reason{Why::kJournalNotWritten, name, given});
    }
    made = dos.open(journal->spelt, kAccessReadWrite);
    if (made.failed()) {
      refuse_held_elsewhere(dos, made);
      raise_because(kErrPathFileAccess, Reason{Why::kJournalNotWritten, name, given});
    }
  }
  // Held from here: the end sequence closes it, and removes it once it is
  // the run's own (made by it, or known to record no cut).
  hold.handle = made.value;
  hold.ours = fresh;
  rt.journal = std::move(hold);
  DosResult locked = dos.lock(made.value, kLockOffset, kLockLength);
  if (locked.failed() && locked.error == kDosLockViolation) {
    // Another run's: not ours to remove.
    dos.close(made.value);
    rt.journal.reset();
    raise_error(kErrPermissionDenied);
  }
  if (!fresh) {
    std::string bytes;
    if (!read_all(dos, made.value, &bytes)) {
      // What it records is not known: it is kept.
      dos.close(made.value);
      rt.journal.reset();
      raise_because(kErrPathFileAccess, Reason{Why::kJournalNotWritten, name, given});
    }
    rt.journal->length = bytes.size();
    JournalRead found = read_journal(bytes);
    switch (found.found) {
      case JournalFound::kCut:
        rt.journal->earlier_cut = found.record;
        rt.journal->cut_recorded = true;
        rt.journal->written = found.record;
        rt.journal->ours = true;
        return;
      case JournalFound::kOtherFormat:
      case JournalFound::kNotAJournal: {
        // Someone else's file: kept as it is.
        dos.close(made.value);
        rt.journal.reset();
        Why why = found.found == JournalFound::kOtherFormat ? Why::kJournalOtherFormat
                                                            : Why::kNotAJournal;
        raise_because(kErrFileAlreadyExists, Reason{why, name});
      }
      default:
        rt.journal->ours = true;  // no cut recorded: taken over
        break;
    }
  }
  if (uint16_t code = rewrite(dos, *rt.journal, record_of(rt, input))) not_written(rt, code, input);
}

void record_cut(Runtime& rt, std::string_view input, const Checksum& sum) {
  if (!rt.journal) return;
  Dos& dos = rt.dos;
  JournalRecord record = record_of(rt, input);
  record.state = JournalState::kCut;
  record.backup_length = sum.length();
  record.backup_checksum = sum.value();
  if (uint16_t code = rewrite(dos, *rt.journal, record)) not_written(rt, code, input);
  // The record and its folder entry on the disk before anything is cut.
  if (dos.commit(rt.journal->handle).failed()) not_written(rt, kErrPathFileAccess, input);
  rt.journal->cut_recorded = true;
}

void finish_journal(Runtime& rt) {
  if (!rt.journal) return;
  Dos& dos = rt.dos;
  // Marked done first: should the removal not reach the disk, the record
  // that a power cut leaves says that nothing is left to finish.
  JournalRecord done = rt.journal->written;
  done.state = JournalState::kDone;
  rewrite(dos, *rt.journal, done);
  std::optional<AbsoluteName> name = file_name(dos, rt.journal->name);
  uint16_t handle = rt.journal->handle;
  rt.journal.reset();
  remove_journal(dos, handle, name, rt.input_lock);
}

void end_journal(Dos& dos, std::optional<JournalHold>& journal, bool input_whole,
                 std::optional<uint16_t> in_folder) {
  if (!journal) return;
  uint16_t handle = journal->handle;
  bool keep = !journal->ours || (journal->cut_recorded && !input_whole);
  std::optional<AbsoluteName> name;
  try {
    if (!keep) name = file_name(dos, journal->name);
  } catch (...) {
    // No memory left for the name: closed, the journal is left as it is.
    keep = true;
  }
  journal.reset();
  try {
    if (keep) {
      dos.close(handle);  // the record stays for the next run
      return;
    }
    remove_journal(dos, handle, name, in_folder);
  } catch (const Error&) {
    // A critical error on the way: the record is left as it is, which
    // the next run reads.
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace vt
