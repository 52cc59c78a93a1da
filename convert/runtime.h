// The state that lives for a whole run and that every service reaches.
#ifndef VORTELAN_CONVERT_RUNTIME_H_
#define VORTELAN_CONVERT_RUNTIME_H_

#include <cstdint>
#include <optional>
#include <string>

#include "base/string_space.h"
#include "convert/console.h"
#include "convert/journal_record.h"
#include "platform/dos.h"
#include "textfile/text_files.h"

namespace vt {

// Fixed once at start-up from the device information of handles 0 and 1.
struct ConsoleFlags {
  bool stdin_redirected = false;   // standard input is not the console
  bool stdout_redirected = false;  // standard output is not the console
};

// What an error end needs to put the input back as it was: set before the
// input is opened for writing.
struct InputKeeping {
  std::string input;  // the names as the run has them, for the open and the message
  std::string backup;
  bool opened = false;      // the open for writing went through
  bool recovering = false;  // the input held an interrupted list, not the data
  // Another program cut or replaced the backup under the run: its name no
  // longer holds the data. The file the run converted may still be whole
  // behind the handle of its lock; the put-back reads it there, or not at all.
  bool backup_changed = false;
  std::optional<uint16_t> whole_backup;
};

// The journal the run holds (convert/journal.h), from its claim until it
// is removed.
struct JournalHold {
  std::string name;     // as the run names it
  uint16_t handle = 0;  // open for reading and writing, locked
  // The cut that an earlier run recorded, when the journal held one.
  std::optional<JournalRecord> earlier_cut;
  // A record of a cut is on the disk: this run's, or the earlier one's.
  bool cut_recorded = false;
  JournalRecord written;  // what this run last wrote into it
  size_t length = 0;      // of what it holds
  bool ours = false;      // made by the run, or read and found to be its to take
};

struct Runtime {
  Runtime(Dos& machine, DosVersion dos_version, ConsoleFlags console_flags, size_t string_space)
      : dos(machine),
        version(dos_version),
        flags(console_flags),
        strings(string_space),
        files(dos, strings, version),
        console(dos, flags.stdout_redirected) {}

  Dos& dos;
  DosVersion version;
  ConsoleFlags flags;
  StringSpace strings;
  TextFiles files;
  Console console;
  uint16_t error_code = 0;  // the current error code; 0 while the run is healthy
  // What start-up found and what it installed, put back around the
  // command interpreter and at the end.
  Vectors start_vectors;
  bool start_break_check = true;
  Vectors own_vectors;
  // The handle that holds the input's lock, from before the copy command
  // to the end of the run.
  std::optional<uint16_t> input_lock;
  // The handle that holds the backup's lock, from before the copy command
  // (or from after it, when there was no backup before) to the end.
  std::optional<uint16_t> backup_lock;
  std::optional<InputKeeping> keeping;
  std::optional<JournalHold> journal;
};

// Around the command interpreter: the vectors and Ctrl-Break state found at
// start are put back, and the program's own installed again afterwards.
void restore_start_state(Runtime& rt);
void install_own_state(Runtime& rt);

}  // namespace vt

#endif  // VORTELAN_CONVERT_RUNTIME_H_
