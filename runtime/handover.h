// What the steps of a run hand to the end sequence: the handles it holds
// (the input's and the backup's locks, the journal's claim) and what a
// put-back needs. One member of the run's state, changed only through
// these calls, so that one search shows every coupling.
#ifndef VORTELAN_RUNTIME_HANDOVER_H_
#define VORTELAN_RUNTIME_HANDOVER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/journal_record.h"
#include "runtime/run_files.h"

namespace vt {

// What an error end needs to put the input back as it was: set before the
// input is opened for writing.
struct InputKeeping {
  std::string input;  // the names as the run has them, for the message
  std::string backup;
  bool opened = false;      // the open for writing went through
  bool recovering = false;  // the input held an interrupted list, not the data
  // Another program cut or replaced the backup under the run: its name no
  // longer holds the data. The file the check compared may still be whole
  // behind the handle of its lock; the put-back reads it there, or not at all.
  bool backup_changed = false;
  // The input's name reaches another file than the one the run wrote (an
  // editor saved over it): that file is not the run's to put back.
  bool input_replaced = false;
  Compared compared;  // what the put-back's backup must still be
};

// The journal the run holds: its handle, with its lock, and the name it
// was made under, to remove it by at the end; and what it records.
struct HeldJournal {
  uint16_t handle = 0;
  std::string spelt;
  // The cut that an earlier run recorded, when the journal held one: it
  // stands until this run has put the input back or finished the list.
  std::optional<JournalRecord> earlier_cut;
  bool cut_recorded = false;  // a record of a cut is on the disk
  JournalRecord written;      // what it records now
  size_t length = 0;          // of what it holds
};

class Handover {
 public:
  // The input's handle, open for reading and writing, locked: from before
  // the copy to the end, it is the file the run writes and puts back.
  void hold_input(uint16_t handle) { input_ = handle; }
  // The backup's, from after the copy to the end.
  void hold_backup(uint16_t handle) { backup_ = handle; }
  // The claim of the backup name, from before the copy to the end.
  void hold_journal(uint16_t handle, std::string spelt) {
    journal_ = HeldJournal{handle, std::move(spelt)};
  }
  // What the held journal records; the journal's own steps keep it.
  HeldJournal* journal_record() { return journal_ ? &*journal_ : nullptr; }
  // The journal was removed (and its handle closed) by the run itself.
  void journal_released() { journal_.reset(); }
  // The input is about to be opened for writing.
  void keep_input(InputKeeping keeping) { keeping_ = std::move(keeping); }
  void input_opened() {
    if (keeping_) keeping_->opened = true;
  }
  void backup_changed() {
    if (keeping_) keeping_->backup_changed = true;
  }
  void input_replaced() {
    if (keeping_) keeping_->input_replaced = true;
  }
  // The end sequence's own: the handles it closes go, one at a time.
  std::optional<uint16_t> take_input() { return take(input_); }
  std::optional<uint16_t> take_backup() { return take(backup_); }
  std::optional<HeldJournal> take_journal() {
    std::optional<HeldJournal> held = journal_;
    journal_.reset();
    return held;
  }

  const std::optional<uint16_t>& input() const { return input_; }
  const std::optional<uint16_t>& backup() const { return backup_; }
  const std::optional<HeldJournal>& journal() const { return journal_; }
  const std::optional<InputKeeping>& keeping() const { return keeping_; }

 private:
  static std::optional<uint16_t> take(std::optional<uint16_t>& held) {
    std::optional<uint16_t> h = held;
    held.reset();
    return h;
  }
  std::optional<uint16_t> input_;
  std::optional<uint16_t> backup_;
  std::optional<HeldJournal> journal_;
  std::optional<InputKeeping> keeping_;
};

}  // namespace vt

#endif  // VORTELAN_RUNTIME_HANDOVER_H_
