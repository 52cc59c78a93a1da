// The whole program on the simulated machine, once clean and then once for
// every platform call and every fault that call can meet. After each run:
// it ended through the end sequence exactly once, with the error that the
// fault maps to (or as the clean run did, when the program cannot see the
// fault), reported on standard output and given as the exit status; no
// handle is left open; and the data survives, in the input or in the
// backup.
//
// Then a power cut at every call of the same runs: whatever a reboot could
// find keeps the data in the input or the backup.
//
// The expected outcome comes from the tables below (file errors, critical
// errors, traps), keyed by what the call was doing in the clean run: its
// role, by the place in the program the call came from, which the
// simulated machine logs with it. It is not derived from the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/places.h"
#include "command/interpreter.h"
#include "convert/run_sequence.h"
#include "platform/sim/dos_sim.h"
#include "program/program.h"
#include "runtime/journal_record.h"

namespace vt {
namespace {

constexpr const char* kInputPath = "C:\\DATA.TXT";
constexpr const char* kBackupPath = "C:\\DATA.BAK";
constexpr const char* kJournalPath = "C:\\DATA.VTJ";

// Four 512-byte blocks and a bit: blank lines, lines of blanks, blanks to
// trim, and lines that cross block boundaries.
std::string sample_data() {
  std::string data;
  for (int i = 0; data.size() < 1800; ++i) {
    data += "   " + std::to_string(i) + ".0 " + std::to_string(i * 7 % 13) + ".25  -" +
            std::string(static_cast<size_t>(20 + i * 11 % 37), 'x') + "  \r\n";
    if (i % 3 == 0) data += "\r\n";
    if (i % 4 == 1) data += "      \r\n";
  }
  return data;
}

// The list the data must become.
std::string list_of(const std::string& data) {
  std::string list;
  bool first = true;
  for (size_t start = 0; start < data.size();) {
    size_t end = data.find("\r\n", start);
    std::string line = data.substr(start, end - start);
    start = end + 2;
    size_t from = line.find_first_not_of(' ');
    if (from == std::string::npos) continue;
    line = line.substr(from, line.find_last_not_of(' ') - from + 1);
    list += (first ? "'((" : "  (") + line + ")\r\n";
    first = false;
  }
  return list + " )\r\n";
}

size_t list_lines(const std::string& list) {
  size_t n = 0;
  for (size_t at = 0; (at = list.find("\r\n", at)) != std::string::npos; at += 2) ++n;
  return n - 1;  // not the closing line
}

// What the drive holds before the run.
enum class Before {
  kData,     // the input, of data
  kCut,      // a run cut short: the start of the list, the backup, the journal's record
  kSibling,  // the input beside an old backup and another file that shares it
  kTooLong,  // data with a line too long at its end: the run puts the input back
};

struct Scenario {
  const char* name;
  bool prompt;          // the name comes through the prompt, from redirected standard input
  bool copies_nothing;  // the interpreter makes no backup
  Before before = Before::kData;
  uint16_t clean_code = 0;  // how the run without faults ends
};

const Scenario kScenarios[] = {
    {"command tail", false, false},
    {"prompt", true, false},
    {"missing backup", false, true, Before::kData, 53},
    {"finishing a cut", false, false, Before::kCut},
    {"sibling", false, false, Before::kSibling},
    {"put-back", false, false, Before::kTooLong, 5},
};

// The machine of a scenario, on the drive it has.
void configure(SimDos& sim, const Scenario& sc) {
  sim.set_place_source([] {
    Place at = current_place();
    return static_cast<uint32_t>(at.segment) << 16 | at.offset;
  });
  // Both redirected: every message, the report included, lands in one place.
  sim.set_stdout_console(false);
  sim.set_stdin_console(false);
  sim.set_program(run_interpreter);
  if (sc.prompt) {
    sim.set_stdin_bytes("data.txt\r");
  } else {
    sim.set_tail("DATA.TXT");
  }
  if (sc.copies_nothing) {
    sim.set_exec([](SimDos&, std::string_view, std::string_view) { return DosResult{}; });
  }
}

constexpr const char* kSiblingPath = "C:\\DATA.DAT";
const std::string kTooLongLine = std::string(40000, '9') + "\r\n";

// The journal's record of a run that cut DATA.TXT from a backup of `data`.
std::string cut_record(const std::string& data) {
  Checksum sum;
  sum.add(data);
  JournalRecord r;
  r.input = "DATA.TXT";
  r.state = JournalState::kCut;
  r.backup_length = sum.length();
  r.backup_checksum = sum.value();
  return journal_text(r);
}

// The scenario's data: what must survive, in the input or the backup.
std::string data_of(const Scenario& sc, const std::string& data) {
  return sc.before == Before::kTooLong ? data + kTooLongLine : data;
}

void set_up(SimDos& sim, const Scenario& sc, const std::string& plain) {
  configure(sim, sc);
  const std::string data = data_of(sc, plain);
  switch (sc.before) {
    case Before::kData:
    case Before::kTooLong:
      sim.add_file(kInputPath, data);
      break;
    case Before::kCut:
      sim.add_file(kInputPath, list_of(data).substr(0, 700));
      sim.add_file(kBackupPath, data);
      sim.add_file(kJournalPath, cut_record(data));
      break;
    case Before::kSibling:
      sim.add_file(kInputPath, data);
      sim.add_file(kBackupPath, "old data\r\n");
      sim.add_file(kSiblingPath, "1 2 3\r\n");
      break;
  }
}

// ---- What each call of the clean run was doing ------------------------------

enum class Role {
  kNone,            // no DOS result to fail
  kResize,          // start-up's memory block
  kDeviceInfo,      // device information of a handle
  kConsole,         // a message to the redirected standard output
  kAnswer,          // a byte of the answer from redirected standard input
  kDirectory,       // the current directory, for an absolute name
  kLockOpen,        // the input, opened for reading and writing for its lock
  kLock,            // a lock: the input's, the journal's, the backup's
  kLockClose,       // a lock's handle, at the end
  kJournalMake,     // the journal made, before the copy
  kJournalOpen,     // one there opened, to be read and taken over
  kJournalCommit,   // the claim emptied and committed
  kJournalWrite,    // the record of the cut written and committed
  kExec,            // starting the interpreter
  kInterpreter,     // any call the interpreter makes while it copies
  kBackupLockOpen,  // the backup the copy made, opened for reading and writing for its lock
  kOpenBackup,      // file 1, for reading
  kCheckRead,       // the backup check's reads, through the two locks' handles
  kOpenInput,       // file 2, for writing
  kReadBackup,      // the block reads of file 1
  kCut,             // the 0-byte write that empties file 2
  kWriteBlock,      // a block write of file 2
  kCloseBackup,
  kCloseInput,
  kCommitBackup,   // file 1 committed before file 2 is opened
  kCommitList,     // file 2 committed before the summary
  kLook,           // a look that nothing it meets stops: what fails is taken as nothing there
  kLookRead,       // a read of a look: a file that cannot be read stops the run
  kListRead,       // a read of the backup's list made to compare with the input
  kQuietEnd,       // what lets the journal go: nothing it meets is reported
  kTestLockClose,  // the handle of a lock's test let go: one DOS keeps keeps its lock
};

// ---- Where each call comes from, and the role it has there ------------------

// The calls' places are the program's (base/places.h): the machine logs
// each call with the place that was current.

constexpr std::nullopt_t kAnyOp = std::nullopt;  // every operation not named before it

struct PlaceRole {
  uint16_t site;
  std::optional<Op> op;
  Role role;
  Role second = Role::kNone;  // for the second and later such calls at the site, when it differs
  // Only for a call on a handle that an open at the same site answered.
  bool opened_here = false;
  // Only for a call whose name ends so.
  const char* name_ends = nullptr;
};

// What a call does, by the place it comes from and its operation; the
// first row that matches counts. A call of the interpreter is made from
// the place of the hand-over.
// clang-format off
const PlaceRole kPlaceRoles[] = {
    {kSiteLockInput,      Op::kOpen,            Role::kLockOpen},
    {kSiteLockInput,      Op::kLock,            Role::kLock},
    // The claim: the journal made, or one there opened and read, locked,
    // emptied where it records no cut, and committed.
    {kSiteClaim,          Op::kCreateNew,       Role::kJournalMake},
    {kSiteClaim,          Op::kOpen,            Role::kJournalOpen, Role::kNone, false, ".VTJ"},
    // The backup there tested for another program's lock, and let go.
    {kSiteClaim,          Op::kOpen,            Role::kBackupLockOpen},
    {kSiteClaim,          Op::kClose,           Role::kTestLockClose},
    {kSiteClaim,          Op::kLock,            Role::kLock},
    {kSiteClaim,          Op::kRead,            Role::kLookRead},
    {kSiteClaim,          Op::kSeek,            Role::kJournalCommit},
    {kSiteClaim,          Op::kWrite,           Role::kJournalCommit},
    {kSiteClaim,          Op::kCommit,          Role::kJournalCommit},
    {kSiteClaim,          Op::kRemove,          Role::kQuietEnd},
    // A cut recorded: the backup and the input must be read to finish it.
    {kSiteJournalRecords, Op::kOpen,           Role::kLookRead},
    {kSiteJournalRecords, Op::kRead,           Role::kLookRead},
    {kSiteJournalRecords, kAnyOp,              Role::kLook},
    {kSiteConvertedInput, Op::kRead,           Role::kLookRead},
    {kSiteConvertedInput, kAnyOp,              Role::kLook},
    {kSiteSiblings,       Op::kRead,            Role::kLookRead},
    {kSiteSiblings,       kAnyOp,               Role::kLook},
    // The backup's list, made to compare with the input: file 1, as the
    // conversion reads it.
    {kSiteBackupList,     Op::kOpen,            Role::kOpenBackup},
    {kSiteBackupList,     Op::kRead,            Role::kListRead,    Role::kNone, true},
    {kSiteBackupList,     Op::kClose,           Role::kCloseBackup, Role::kNone, true},
    // The input, read on as the list is compared with it.
    {kSiteBackupList,     Op::kRead,            Role::kLookRead},
    {kSiteBackupList,     kAnyOp,               Role::kLook},
    {kSiteInterpreter,    Op::kExec,            Role::kExec},
    {kSiteInterpreter,    Op::kEnvironment,     Role::kNone},
    {kSiteInterpreter,    Op::kSetBreakCheck,   Role::kNone},
    {kSiteInterpreter,    Op::kSetVectors,      Role::kNone},
    {kSiteInterpreter,    kAnyOp,               Role::kInterpreter},
    {kSiteLockBackup,     Op::kOpen,            Role::kBackupLockOpen},
    {kSiteLockBackup,     Op::kLock,            Role::kLock},
    {kSiteOpenBackup,     Op::kOpen,            Role::kOpenBackup},
    // Through the two locks' handles.
    {kSiteCheckBackup,    Op::kRead,            Role::kCheckRead},
    {kSiteCommitBackup,   Op::kCommit,          Role::kCommitBackup},
    {kSiteOpenInput,      Op::kOpen,            Role::kOpenInput},
    {kSiteRecordCut,      Op::kSeek,            Role::kJournalWrite},
    {kSiteRecordCut,      Op::kWrite,           Role::kJournalWrite},
    {kSiteRecordCut,      Op::kCommit,          Role::kJournalWrite},
    {kSiteEof,            Op::kRead,            Role::kReadBackup},
    {kSiteLineRead,       Op::kRead,            Role::kReadBackup},
    // The cut is committed at once, unchecked: a commit DOS refuses only
    // leaves it to chance.
    {kSiteWriteList,      Op::kWrite,           Role::kWriteBlock},
    {kSiteWriteClosing,   Op::kWrite,           Role::kWriteBlock},
    {kSiteCommitList,     Op::kWrite,           Role::kWriteBlock},
    {kSiteCommitList,     Op::kCommit,          Role::kCommitList},
    {kSiteCloseBackup,    Op::kClose,           Role::kCloseBackup},
    {kSiteCloseInput,     Op::kClose,           Role::kCloseInput},
    // The journal marked done, then let go quietly: what fails leaves a
    // record that says nothing is left to finish, or one the next run
    // takes over.
    {kSiteJournalDone,    Op::kSeek,            Role::kLook},
    {kSiteJournalDone,    Op::kWrite,           Role::kLook},
    {kSiteJournalDone,    kAnyOp,               Role::kQuietEnd},
    // What the put-back meets is its own sweep's; it reports nothing of
    // it, nor of the journal's release after it.
    {kEndPutBack,         kAnyOp,               Role::kQuietEnd},
    // A file still open at an error end: a close that fails is reported.
    {kEndClose,           Op::kClose,           Role::kCloseBackup},
    {kEndUnlock,          Op::kClose,           Role::kLockClose},
};
// clang-format on

// The role a call has wherever it comes from.
Role role_anywhere(const Call& c) {
  switch (c.op) {
    case Op::kResizeMemory:
      return Role::kResize;
    case Op::kGetDeviceInfo:
    case Op::kSetDeviceInfo:
      return Role::kDeviceInfo;
    case Op::kCurrentDirectory:
      return Role::kDirectory;
    case Op::kWrite:
      return c.handle == kStdOut ? Role::kConsole : Role::kNone;
    case Op::kRead:
      return c.handle == kStdIn ? Role::kAnswer : Role::kNone;
    default:
      return Role::kNone;
  }
}

std::vector<Role> roles_of(const std::vector<Call>& log) {
  std::vector<Role> roles(log.size(), Role::kNone);
  std::map<const PlaceRole*, size_t> met;
  std::map<uint16_t, uint16_t> opened_at;  // handle: the site whose open answered it
  for (size_t k = 0; k < log.size(); ++k) {
    const Call& c = log[k];
    Role role = role_anywhere(c);
    uint16_t site = static_cast<uint16_t>(c.place & 0xFFFF);
    if (c.op == Op::kOpen && c.error == 0) opened_at[c.handle] = site;
    for (const PlaceRole& row : kPlaceRoles) {
      if (row.site != site || (row.op && *row.op != c.op)) continue;
      if (row.opened_here && (!opened_at.count(c.handle) || opened_at[c.handle] != site)) continue;
      if (row.name_ends && !c.text.ends_with(row.name_ends)) continue;
      // The console and the typed answer are theirs wherever they come from.
      if (role == Role::kConsole || role == Role::kAnswer) break;
      // So are the others, where the row names no operation, but in the
      // interpreter and the journal's quiet end.
      if (role != Role::kNone && !row.op && site != kSiteInterpreter && site != kSiteJournalDone &&
          site != kEndPutBack) {
        break;
      }

      size_t nth = met[&row]++;
      role = nth > 0 && row.second != Role::kNone ? row.second : row.role;
      // A write of no bytes cuts the file.
      if (role == Role::kWriteBlock && c.count == 0) role = Role::kCut;
      break;
    }
    roles[k] = role;
  }
  return roles;
}

// Whether the program's handlers are in force when call `k` is made: the
// vectors are replaced at start-up, put back around the interpreter and at
// the end, and a fault comes before the call does its work.
std::vector<bool> handlers_in_force(const std::vector<Call>& log) {
  std::vector<bool> own(log.size());
  bool installed = false;
  for (size_t k = 0; k < log.size(); ++k) {
    own[k] = installed;
    if (log[k].op == Op::kSetVectors) installed = !installed;
  }
  return own;
}

// ---- The oracle -------------------------------------------------------------

struct Expect {
  enum class Kind {
    kUnseen,    // the run goes as the clean run did
    kError,     // it ends with `code`
    kAccess,    // 70 for a sharing or lock violation, else 75
    kByBackup,  // the interpreter failed: what the backup holds decides
  };
  Kind kind = Kind::kUnseen;
  uint16_t code = 0;
};

constexpr Expect kSame{};
constexpr Expect kAccess{Expect::Kind::kAccess};
constexpr Expect kBackup{Expect::Kind::kByBackup};
constexpr Expect E(uint16_t code) {
  return {Expect::Kind::kError, code};
}

bool sharing_or_lock(uint8_t extended) {
  return extended == kExtSharingViolation || extended == kExtLockViolation;
}

// What each DOS error and a short write on a call of each role become.
struct OracleRow {
  Role role;
  Expect not_found;       // 2
  Expect path_not_found;  // 3
  Expect access_denied;   // 5
  Expect arena_trashed;   // 7
  Expect no_memory;       // 8
  Expect other;           // any other code
  Expect short_write;
};

// clang-format off
const OracleRow kOracle[] = {
    // on a call of:         2          3          5          7          8          other      short write
    {Role::kNone,            kSame,     kSame,     kSame,     kSame,     kSame,     kSame,     kSame},
    // Taken for a disk file: nothing changes.
    {Role::kDeviceInfo,      kSame,     kSame,     kSame,     kSame,     kSame,     kSame,     kSame},
    // Error 8 gets the largest block on offer; the rest are refusals.
    {Role::kResize,          E(0x9804), E(0x9804), E(0x9804), E(0x9803), kSame,     E(0x9804), kSame},
    // Messages that cannot be written are lost, and only they.
    {Role::kConsole,         kSame,     kSame,     kSame,     kSame,     kSame,     kSame,     kSame},
    // Input that cannot be read has ended.
    {Role::kAnswer,          E(62),     E(62),     E(62),     E(62),     E(62),     E(62),     kSame},
    {Role::kDirectory,       E(68),     E(68),     E(68),     E(68),     E(68),     E(68),     kSame},
    // An input that cannot be opened for writing is refused as read-only
    // (another program holding it without sharing is 70, below).
    {Role::kLockOpen,        E(75),     E(75),     E(75),     E(75),     E(75),     E(75),     kSame},
    {Role::kLockClose,       kSame,     kSame,     kSame,     kSame,     kSame,     kSame,     kSame},
    {Role::kExec,            E(5),      E(5),      E(5),      E(5),      E(7),      E(5),      kSame},
    // The program does not see the copy fail; the backup check does.
    {Role::kInterpreter,     kBackup,   kBackup,   kBackup,   kBackup,   kBackup,   kBackup,   kBackup},
    // A backup that cannot be opened for writing is held for reading.
    {Role::kBackupLockOpen,  kSame,     kSame,     kSame,     kSame,     kSame,     kSame,     kSame},
    {Role::kOpenBackup,      E(53),     E(76),     kAccess,   E(53),     E(53),     E(53),     kSame},
    {Role::kCheckRead,       E(75),     E(75),     E(75),     E(75),     E(75),     E(75),     kSame},
    // A file DOS cannot find is created, which cuts it: not the file, and
    // not the length, that the check compared.
    {Role::kOpenInput,       E(75),     E(76),     kAccess,   E(67),     E(67),     E(67),     kSame},
    {Role::kReadBackup,      E(75),     E(75),     kAccess,   E(75),     E(75),     E(75),     kSame},
    {Role::kCut,             E(75),     E(75),     kAccess,   E(75),     E(75),     E(75),     kSame},
    {Role::kWriteBlock,      E(75),     E(75),     kAccess,   E(75),     E(75),     E(75),     E(61)},
    {Role::kCloseBackup,     E(75),     E(75),     kAccess,   E(75),     E(75),     E(75),     kSame},
    {Role::kCloseInput,      E(75),     E(75),     kAccess,   E(75),     E(75),     E(75),     kSame},
    // A backup that cannot be committed is not known to be on the disk.
    {Role::kCommitBackup,    kAccess,   kAccess,   kAccess,   kAccess,   kAccess,   kAccess,   kSame},
    {Role::kQuietEnd,        kSame,     kSame,     kSame,     kSame,     kSame,     kSame,     kSame},
    {Role::kLook,            kSame,     kSame,     kSame,     kSame,     kSame,     kSame,     kSame},
    {Role::kLookRead,        E(75),     E(75),     E(75),     E(75),     E(75),     E(75),     kSame},
    // A journal that cannot be made or written whole stops the run before
    // the cut: 61 for a full disk, else 75.
    {Role::kJournalMake,     E(75),     E(75),     E(75),     E(75),     E(75),     E(75),     kSame},
    // One gone meanwhile is made again.
    {Role::kJournalOpen,     kSame,     E(75),     E(75),     E(75),     E(75),     E(75),     kSame},
    {Role::kTestLockClose,   kSame,     kSame,     kSame,     kSame,     kSame,     E(70),     kSame},
    {Role::kJournalCommit,   E(75),     E(75),     E(75),     E(75),     E(75),     E(75),     kSame},
    {Role::kJournalWrite,    E(75),     E(75),     E(75),     E(75),     E(75),     E(75),     E(61)},
    {Role::kCommitList,      E(75),     E(75),     kAccess,   E(75),     E(75),     E(75),     kSame},
};
// clang-format on

const OracleRow& oracle_row(Role role) {
  for (const OracleRow& row : kOracle) {
    if (row.role == role) return row;
  }
  ADD_FAILURE() << "no oracle row for role " << static_cast<int>(role);
  return kOracle[0];
}

Expect dos_error_outcome(Role role, uint16_t e, uint8_t extended) {
  // Another run holds the file, or the drive refuses the lock for another
  // cause; a drive without locks is no reason to stop.
  if (role == Role::kLock) return e == kDosLockViolation || e == kDosAccessDenied ? E(70) : kSame;
  // Another program holds the file without sharing it: as a held lock.
  if ((role == Role::kLockOpen || role == Role::kBackupLockOpen || role == Role::kJournalOpen) &&
      e == kDosAccessDenied && extended == kExtSharingViolation) {
    return E(70);
  }
  const OracleRow& row = oracle_row(role);
  Expect x = e == kDosFileNotFound   ? row.not_found
             : e == kDosPathNotFound ? row.path_not_found
             : e == kDosAccessDenied ? row.access_denied
             : e == kDosArenaTrashed ? row.arena_trashed
             : e == kDosNoMemory     ? row.no_memory
                                     : row.other;
  if (x.kind == Expect::Kind::kAccess) return E(sharing_or_lock(extended) ? 70 : 75);
  return x;
}

uint16_t critical_error_number(const CriticalError& c, uint8_t extended) {
  if (sharing_or_lock(extended)) return 70;
  switch (c.code) {
    case kCritWriteProtect:
      return 70;
    case kCritUnknownUnit:
      return 68;
    case kCritOutOfPaper:
      return 27;
    case kCritWriteFault:
      return 25;
    default:
      break;
  }
  if (c.character_device) return c.code == kCritNotReady ? 24 : 57;
  if (c.code == kCritNotReady) return 71;
  return c.code == kCritUnknownMedia ? 72 : 57;
}

Expect outcome(Role role, bool own_handlers, const Call& call, const Fault& f, const Scenario& sc) {
  if (role == Role::kQuietEnd) return kSame;
  // The list made to compare ends where a line is refused, as at a trap
  // from inside the step: with a cut recorded the input is then no cut of
  // it (75); with none, the run goes on.
  if (role == Role::kListRead && f.kind == Fault::Kind::kTrapOverflow && own_handlers) {
    return sc.before == Before::kCut ? E(75) : kSame;
  }
  if (role == Role::kListRead) role = Role::kReadBackup;
  switch (f.kind) {
    case Fault::Kind::kDosError:
      return dos_error_outcome(role, f.dos_error, f.extended);
    case Fault::Kind::kShortWrite:
      return oracle_row(role).short_write;
    case Fault::Kind::kCritical:
      if (own_handlers) return E(critical_error_number(f.critical, f.extended));
      // DOS's own answer: the request fails with 83, where it has a result.
      if (call.op == Op::kDirectConsoleOutput || call.op == Op::kPathIdentity ||
          call.op == Op::kHandleIdentity) {
        return role == Role::kInterpreter ? kBackup : kSame;
      }
      return dos_error_outcome(
          role, kDosFailOnInt24,
          f.extended != kExtNone ? f.extended : static_cast<uint8_t>(0x13 + f.critical.code));
    case Fault::Kind::kTrapDivide:
      if (own_handlers) return E(11);
      return role == Role::kInterpreter ? kBackup : kSame;
    case Fault::Kind::kTrapOverflow:  // from inside a step
      if (own_handlers) return E(5);
      return role == Role::kInterpreter ? kBackup : kSame;
    case Fault::Kind::kPowerCut:      // swept on its own below
    case Fault::Kind::kTermination:   // so is this
    case Fault::Kind::kOtherProgram:  // not a fault
      break;
  }
  return kSame;
}

// ---- The faults a call can meet ----------------------------------------------

const std::map<Op, std::vector<uint16_t>> kDosErrors = {
    {Op::kOpen, {2, 3, 4, 5}},
    {Op::kCreate, {3, 4, 5}},
    {Op::kClose, {6}},
    {Op::kCreateNew, {3, 4, 5}},
    {Op::kRemove, {2, 5}},
    {Op::kRead, {5, 6}},
    {Op::kWrite, {5, 6}},
    {Op::kCommit, {6}},
    {Op::kExec, {2, 3, 5, 8}},
    {Op::kResizeMemory, {7, 8, 9}},
    {Op::kCurrentDirectory, {15}},
    {Op::kGetDeviceInfo, {1, 6}},
    {Op::kSetDeviceInfo, {1, 6}},
    {Op::kLock, {1, 5, 6, 33}},
};

// Calls that reach a disk or a device, where DOS may raise a critical error.
const std::set<Op> kDeviceCalls = {
    Op::kOpen,
    Op::kCreate,
    Op::kCreateNew,
    Op::kRemove,
    Op::kClose,
    Op::kRead,
    Op::kWrite,
    Op::kCommit,
    Op::kExec,
    Op::kDiskReset,
    Op::kPathIdentity,
    Op::kHandleIdentity,
    Op::kDirectConsoleOutput,
};

std::vector<Fault> faults_for(const Call& call) {
  std::vector<Fault> faults;
  auto codes = kDosErrors.find(call.op);
  if (codes != kDosErrors.end()) {
    for (uint16_t e : codes->second) {
      Fault f;
      f.kind = Fault::Kind::kDosError;
      f.dos_error = e;
      faults.push_back(f);
      if (e == kDosAccessDenied) {
        for (uint8_t x : {kExtSharingViolation, kExtLockViolation}) {
          f.extended = x;
          faults.push_back(f);
        }
      }
    }
  }
  if (call.op == Op::kWrite && call.count > 0) {
    Fault f;
    f.kind = Fault::Kind::kShortWrite;
    f.short_count = static_cast<uint16_t>(call.count / 2);
    faults.push_back(f);
  }
  if (kDeviceCalls.count(call.op)) {
    for (bool character : {false, true}) {
      for (uint8_t code = kCritWriteProtect; code <= kCritGeneralFailure; ++code) {
        Fault f;
        f.kind = Fault::Kind::kCritical;
        f.critical.code = code;
        f.critical.character_device = character;
        f.critical.writing = call.op == Op::kWrite || call.op == Op::kCreate;
        faults.push_back(f);
      }
    }
    // A sharing or lock violation that DOS reports as a critical error.
    Fault f;
    f.kind = Fault::Kind::kCritical;
    f.critical.code = kCritGeneralFailure;
    f.extended = kExtSharingViolation;
    faults.push_back(f);
  }
  for (Fault::Kind trap : {Fault::Kind::kTrapDivide, Fault::Kind::kTrapOverflow}) {
    Fault f;
    f.kind = trap;
    faults.push_back(f);
  }
  return faults;
}

std::string describe(const Fault& f) {
  char buf[64];
  switch (f.kind) {
    case Fault::Kind::kDosError:
      std::snprintf(buf, sizeof buf, "DOS error %u ext %02Xh", f.dos_error, f.extended);
      break;
    case Fault::Kind::kShortWrite:
      std::snprintf(buf, sizeof buf, "short write of %u", f.short_count);
      break;
    case Fault::Kind::kCritical:
      std::snprintf(buf, sizeof buf, "critical %02Xh %s ext %02Xh", f.critical.code,
                    f.critical.character_device ? "device" : "disk", f.extended);
      break;
    case Fault::Kind::kTrapDivide:
      return "divide trap";
    case Fault::Kind::kTrapOverflow:
      return "overflow trap";
    case Fault::Kind::kPowerCut:
      return "power cut";
    case Fault::Kind::kTermination:
      return "termination request";
    case Fault::Kind::kOtherProgram:
      return "another program";
  }
  return buf;
}

// ---- One run and its checks ----------------------------------------------------

const std::map<uint16_t, const char*> kMessages = {
    {5, "Illegal function call"},   {7, "Out of memory"},     {11, "Division by zero"},
    {24, "Device timeout"},         {25, "Device fault"},     {27, "Out of paper"},
    {53, "File not found"},         {57, "Device I/O error"}, {61, "Disk full"},
    {62, "Input past end of file"}, {67, "Too many files"},   {68, "Device unavailable"},
    {70, "Permission denied"},      {71, "Disk not ready"},   {72, "Disk-media error"},
    {75, "Path/File access error"}, {76, "Path not found"},   {0x9803, "DOS memory-arena error"},
    {0x9804, "Far heap corrupt"},
};

struct Ending {
  std::optional<uint8_t> status;  // from terminate
  std::string escaped;            // what else ended the run, if anything did
};

Ending run_whole_program(SimDos& sim) {
  Ending end;
  try {
    run_program(sim, run_sequence);
  } catch (const SimTerminated& t) {
    end.status = t.code;
  } catch (const Error& e) {
    end.escaped = "error " + std::to_string(e.code) + " escaped";
  } catch (const SimInputExhausted&) {
    end.escaped = "waited for input";
  } catch (const std::exception& e) {
    end.escaped = std::string("exception: ") + e.what();
  }
  return end;
}

// The files as a run left them: the two, and the journal.
struct Files {
  std::optional<std::string> input;
  std::optional<std::string> backup;
  std::optional<std::string> journal;
  bool operator==(const Files&) const = default;
};

Files files_of(const SimDos& sim) {
  return {sim.file(kInputPath), sim.file(kBackupPath), sim.file(kJournalPath)};
}

std::string shown(const std::optional<std::string>& bytes) {
  return bytes ? std::to_string(bytes->size()) + " bytes" : "none";
}

// The second act: the same command again on `machine`, whose drive holds
// what the first act left (set up afresh, or rebooted after a cut). It
// must end as one uninterrupted run of the scenario did: `whole`.
std::string second_act(SimDos& machine, const Scenario& sc, const Files& whole) {
  configure(machine, sc);
  Ending end = run_whole_program(machine);
  std::string wrong;
  if (!end.escaped.empty()) wrong = "; again: " + end.escaped;
  Files now = files_of(machine);
  if (now != whole) {
    wrong += "; again: input " + shown(now.input) + ", backup " + shown(now.backup) + ", journal " +
             shown(now.journal) + ", not as one run leaves them (input " + shown(whole.input) +
             ", backup " + shown(whole.backup) + ", journal " + shown(whole.journal) + ")";
  }
  return wrong;
}

std::string second_act_after(const SimDos& first, const Scenario& sc, const Files& whole) {
  SimDos machine;
  Files left = files_of(first);
  if (left.input) machine.add_file(kInputPath, *left.input);
  if (left.backup) machine.add_file(kBackupPath, *left.backup);
  if (left.journal) machine.add_file(kJournalPath, *left.journal);
  return second_act(machine, sc, whole);
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// What is wrong with a finished run; empty when nothing is.
std::string check_run(const SimDos& sim, const Ending& end, uint16_t want, const std::string& data,
                      const std::string& list, const Call& faulted, Role faulted_role) {
  std::string wrong;
  auto fail = [&wrong](const std::string& what) { wrong += (wrong.empty() ? "" : "; ") + what; };

  if (!end.escaped.empty()) fail(end.escaped);
  if (sim.calls_of(Op::kTerminate).size() != 1) {
    fail("terminated " + std::to_string(sim.calls_of(Op::kTerminate).size()) + " times");
  }
  uint8_t status = want == 0 ? 0 : (want >> 8) == 0 ? static_cast<uint8_t>(want) : 255;
  if (end.status != status) {
    fail("status " + (end.status ? std::to_string(*end.status) : std::string("none")) + ", want " +
         std::to_string(status));
  }

  const std::string out = sim.stdout_bytes();
  if (want == 0) {
    if (out.find(" in module ") != std::string::npos) fail("an error was reported");
    // A message whose write the fault refused is lost; the others must be there.
    std::string summary = "FINISHED -- " + std::to_string(list_lines(list)) + " lines processed";
    if (faulted_role != Role::kConsole && out.find(summary) == std::string::npos) {
      fail("no summary");
    }
  } else {
    std::string report = std::string("\r\n") + kMessages.at(want);
    report += (want >> 8) == 0 ? " in module VORTELAN at address 1A2F:" : "\r\n";
    if (out.find(report) == std::string::npos) fail("no report of " + std::to_string(want));
  }

  // DOS discards a close that fails or that a critical error interrupts,
  // so the simulated machine keeps that one handle. The program must never
  // ask again (the number may name another file by then), and DOS frees it
  // when the process ends. Any other handle left open is a leak.
  for (uint16_t h : sim.open_handles()) {
    if (!(faulted.op == Op::kClose && faulted.handle == h)) {
      fail("handle " + std::to_string(h) + " left open");
    }
  }

  std::optional<std::string> input = sim.file(kInputPath);
  std::optional<std::string> backup = sim.file(kBackupPath);
  if (input != data) {
    if (backup != data) fail("input changed and the backup does not hold the data");
    // What reached the input is the list so far, nothing mixed with the old data.
    if (!input || !starts_with(list, *input))
      fail("input holds neither the data nor a list so far");
  }
  if (want == 0 && (input != list || backup != data)) fail("completed without the list");
  if (input && input->find(" in module ") != std::string::npos) fail("report in the data file");
  // What start-up changed is put back on every way out.
  if (!sim.break_check()) fail("Ctrl-Break checking left off");
  if (sim.vectors().critical || sim.vectors().divide || sim.vectors().overflow ||
      sim.vectors().terminate) {
    fail("the program's handlers left in place");
  }
  return wrong;
}

struct Tally {
  size_t points = 0;
  std::map<int, size_t> by_status;  // 0: completed; -1: never terminated
  std::map<Role, size_t> by_role;   // points at calls of each role
  std::vector<std::string> failures;
};

// A sweep that met no call of a role it should have (a run cut short, a
// role the logs no longer tell apart) would pass having tested nothing
// there: each of `roles` must have had points.
void expect_covered(const char* name, const Tally& tally, std::initializer_list<Role> roles) {
  EXPECT_GT(tally.points, 0u) << name;
  for (Role role : roles) {
    EXPECT_GT(tally.by_role.count(role) ? tally.by_role.at(role) : 0u, 0u)
        << name << ": no point at a call of Role number " << static_cast<int>(role);
  }
}

void sweep(const Scenario& sc, Tally& tally) {
  const std::string data = data_of(sc, sample_data());
  const std::string list = list_of(data);
  const uint16_t clean_code = sc.clean_code;

  SimDos clean;
  set_up(clean, sc, sample_data());
  Ending clean_end = run_whole_program(clean);
  ASSERT_EQ(check_run(clean, clean_end, clean_code, data, list, Call{Op::kVersion}, Role::kNone),
            "")
      << sc.name << ": the clean run";
  const std::vector<Call> log = clean.calls();
  const std::vector<Role> roles = roles_of(log);
  const std::vector<bool> own = handlers_in_force(log);
  const Files whole = files_of(clean);

  for (size_t k = 0; k < log.size(); ++k) {
    for (const Fault& fault : faults_for(log[k])) {
      Expect e = outcome(roles[k], own[k], log[k], fault, sc);
      SimDos sim;
      set_up(sim, sc, sample_data());
      sim.inject_at(k, fault);
      Ending end = run_whole_program(sim);
      uint16_t want = clean_code;
      if (e.kind == Expect::Kind::kError) {
        want = e.code;
      } else if (e.kind == Expect::Kind::kByBackup) {
        std::optional<std::string> backup = sim.file(kBackupPath);
        want = !backup ? 53 : *backup != data ? 75 : clean_code;
      }
      std::string wrong = check_run(sim, end, want, data, list, log[k], roles[k]);
      if (fault.kind == Fault::Kind::kCritical && fault.critical.code == kCritWriteProtect &&
          own[k] && sim.disk_resets() != 1) {
        wrong += "; no disk reset after a write-protect error";
      }
      wrong += second_act_after(sim, sc, whole);
      ++tally.points;
      ++tally.by_status[end.status ? *end.status : -1];
      ++tally.by_role[roles[k]];
      if (!wrong.empty()) {
        tally.failures.push_back(std::string(sc.name) + ": call " + std::to_string(k) + " " +
                                 op_name(log[k].op) + " h" + std::to_string(log[k].handle) + ", " +
                                 describe(fault) + ": " + wrong);
      }
    }
  }
}

TEST(FaultSweep, EveryFaultAtEveryCallEndsRightAndKeepsTheData) {
  Tally tally;
  for (const Scenario& sc : kScenarios) sweep(sc, tally);
  std::string outcomes;
  for (const auto& [status, n] : tally.by_status) {
    outcomes += ", " +
                (status == 0 ? std::string("completed") : "status " + std::to_string(status)) +
                " " + std::to_string(n);
  }
  std::printf("fault sweep: %zu points%s\n", tally.points, outcomes.c_str());
  // Every role of the oracle, kAnswer from the prompt's scenario.
  expect_covered(
      "fault sweep", tally,
      {Role::kNone,         Role::kResize,      Role::kDeviceInfo,  Role::kConsole,
       Role::kAnswer,       Role::kDirectory,   Role::kLockOpen,    Role::kLock,
       Role::kLockClose,    Role::kJournalMake, Role::kJournalOpen, Role::kJournalCommit,
       Role::kJournalWrite, Role::kExec,        Role::kInterpreter, Role::kBackupLockOpen,
       Role::kOpenBackup,   Role::kCheckRead,   Role::kOpenInput,   Role::kReadBackup,
       Role::kCut,          Role::kWriteBlock,  Role::kCloseBackup, Role::kCloseInput,
       Role::kCommitBackup, Role::kCommitList,  Role::kLook,        Role::kLookRead,
       Role::kListRead,     Role::kQuietEnd});
  const size_t shown = std::min<size_t>(tally.failures.size(), 40);
  for (size_t i = 0; i < shown; ++i) ADD_FAILURE() << tally.failures[i];
  EXPECT_EQ(tally.failures.size(), 0u);
}

// ---- The put-back and termination requests -----------------------------------

constexpr std::string_view kKept = "Input file DATA.TXT unchanged\r\n";
constexpr std::string_view kInBackup =
    "Input file DATA.TXT not put back: the data is in DATA.BAK\r\n";

// A full disk part-way through the list, then a fault at each call of the
// put-back that follows: the data is whole in the input or the backup, the
// line after the report says which, and the same command again ends as
// one uninterrupted run.
TEST(FaultSweep, AFaultInThePutBackLeavesTheDataWhereTheReportSays) {
  const Scenario& sc = kScenarios[0];
  const std::string data = sample_data();
  SimDos clean;
  set_up(clean, sc, data);
  run_whole_program(clean);
  const Files whole = files_of(clean);
  const std::vector<Call> clean_log = clean.calls();
  const std::vector<Role> roles = roles_of(clean_log);
  size_t full = clean_log.size();
  for (size_t k = 0; k < clean_log.size(); ++k) {
    if (roles[k] == Role::kWriteBlock) full = k;  // the last block: most of the list is out
  }
  ASSERT_LT(full, clean_log.size());
  Fault short_write;
  short_write.kind = Fault::Kind::kShortWrite;
  short_write.short_count = static_cast<uint16_t>(clean_log[full].count / 2);

  SimDos first;
  set_up(first, sc, data);
  first.inject_at(full, short_write);
  run_whole_program(first);
  ASSERT_NE(first.stdout_bytes().find(kKept), std::string::npos) << first.stdout_bytes();
  const std::vector<Call> log = first.calls();
  // The put-back's calls: after the fault, up to the report.
  size_t end = full + 1;
  while (end < log.size() && log[end].op != Op::kDirectConsoleOutput) ++end;
  ASSERT_GT(end, full + 4) << "no put-back after the fault";

  size_t points = 0;
  std::map<std::string, size_t> said;
  std::vector<std::string> failures;
  for (size_t k = full + 1; k < end; ++k) {
    for (const Fault& fault : faults_for(log[k])) {
      SimDos sim;
      set_up(sim, sc, data);
      sim.inject_at(full, short_write);
      sim.inject_at(k, fault);
      Ending ending = run_whole_program(sim);
      std::string wrong;
      if (!ending.escaped.empty()) wrong += "; " + ending.escaped;
      if (ending.status != 61) wrong += "; not ended with 61";
      const std::string out = sim.stdout_bytes();
      Files left = files_of(sim);
      if (out.find(kKept) != std::string::npos) {
        ++said["unchanged"];
        if (left.input != data) wrong += "; says unchanged, input " + shown(left.input);
      } else if (out.find(kInBackup) != std::string::npos) {
        ++said["in the backup"];
        if (left.backup != data) wrong += "; says the backup, backup " + shown(left.backup);
      } else {
        wrong += "; no line says where the data is";
      }
      for (uint16_t h : sim.open_handles()) {
        if (!(log[k].op == Op::kClose && log[k].handle == h)) {
          wrong += "; handle " + std::to_string(h) + " left open";
        }
      }
      wrong += second_act_after(sim, sc, whole);
      ++points;
      if (!wrong.empty()) {
        failures.push_back("call " + std::to_string(k) + " " + op_name(log[k].op) + ", " +
                           describe(fault) + wrong);
      }
    }
  }
  std::printf("put-back sweep: %zu points, unchanged %zu, in the backup %zu\n", points,
              said["unchanged"], said["in the backup"]);
  EXPECT_GT(said["in the backup"], 0u);
  for (size_t i = 0; i < std::min<size_t>(failures.size(), 40); ++i) ADD_FAILURE() << failures[i];
}

// The host asks the run to end as each call is made: while the statements
// run, the run ends through the end sequence with the input put back;
// once it is ending, the request is only noted. Either way the handles are
// closed, the start state is back, and the same command again ends as one
// uninterrupted run.
TEST(FaultSweep, ATerminationRequestAtEveryCallLosesNothing) {
  size_t points = 0;
  std::map<int, size_t> by_status;
  std::vector<std::string> failures;
  for (const Scenario& sc : kScenarios) {
    const std::string plain = sample_data();
    const std::string data = data_of(sc, plain);
    SimDos clean;
    set_up(clean, sc, plain);
    Ending clean_end = run_whole_program(clean);
    const Files whole = files_of(clean);
    const std::vector<Call> log = clean.calls();
    for (size_t k = 0; k < log.size(); ++k) {
      SimDos sim;
      set_up(sim, sc, plain);
      Fault request;
      request.kind = Fault::Kind::kTermination;
      sim.inject_at(k, request);
      Ending ending = run_whole_program(sim);
      std::string wrong;
      if (!ending.escaped.empty()) wrong += "; " + ending.escaped;
      if (sim.calls_of(Op::kTerminate).size() != 1) wrong += "; not terminated once";
      int status = ending.status ? *ending.status : -1;
      ++by_status[status];
      Files left = files_of(sim);
      if (status == 255) {
        // Put back, or never touched (a cut an earlier run left stays).
        SimDos before;
        set_up(before, sc, plain);
        if (left.input != data && left.input != before.file(kInputPath)) {
          wrong += "; ended by the request with input " + shown(left.input);
        }
        if (sim.stdout_bytes().find(" in module ") != std::string::npos) wrong += "; a report";
      } else if (status != clean_end.status) {
        wrong += "; status " + std::to_string(status);
      }
      if (left.input != data && left.backup != data) wrong += "; the data is lost";
      // As with a fault: a close the request interrupts is DOS's to free.
      for (uint16_t h : sim.open_handles()) {
        if (!(log[k].op == Op::kClose && log[k].handle == h)) wrong += "; a handle left open";
      }
      if (!sim.break_check() || sim.vectors().critical || sim.vectors().terminate) {
        wrong += "; the start state not back";
      }
      wrong += second_act_after(sim, sc, whole);
      ++points;
      if (!wrong.empty()) {
        failures.push_back(std::string(sc.name) + ": call " + std::to_string(k) + " " +
                           op_name(log[k].op) + wrong);
      }
    }
  }
  std::printf("termination sweep: %zu points, ended by the request %zu\n", points, by_status[255]);
  EXPECT_GT(by_status[255], 0u);
  for (size_t i = 0; i < std::min<size_t>(failures.size(), 40); ++i) ADD_FAILURE() << failures[i];
}

// ---- Power cuts ---------------------------------------------------------------

std::string shown(const std::optional<std::string>& bytes, const std::string& data) {
  if (!bytes) return "none";
  if (*bytes == data) return "the data";
  return std::to_string(bytes->size()) + " bytes";
}

// What is wrong with the drives a reboot could find; empty when the data
// is in the input or the backup in every one.
// Then, on every one, the same command again must end as one uninterrupted
// run does (`whole`).
std::string lost_by_cut(const SimDos& sim, const std::string& data, const Scenario& sc,
                        const Files& whole) {
  const std::vector<std::unique_ptr<SimDos>> drives = sim.power_cut_outcomes();
  size_t lost = 0;
  std::string first;
  size_t astray = 0;
  std::string first_astray;
  for (const auto& machine : drives) {
    std::optional<std::string> input = machine->file(kInputPath);
    std::optional<std::string> backup = machine->file(kBackupPath);
    if (input != data && backup != data && lost++ == 0) {
      first = "input " + shown(input, data) + ", backup " + shown(backup, data);
    }
    std::string wrong = second_act(*machine, sc, whole);
    if (!wrong.empty() && astray++ == 0) {
      first_astray = "input " + shown(input, data) + ", backup " + shown(backup, data) + wrong;
    }
  }
  std::string wrong;
  if (lost > 0) {
    wrong = ": " + std::to_string(lost) + " of " + std::to_string(drives.size()) +
            " drives lose the data, such as " + first;
  }
  if (astray > 0) {
    wrong += ": on " + std::to_string(astray) + " of " + std::to_string(drives.size()) +
             " drives the run again ends otherwise, such as " + first_astray;
  }
  return wrong;
}

// A power cut as each call of a run is made, and one after the run: every
// drive that the reboot could find holds the data in the input or the
// backup. `fault`, when given, is met by every run at the call it names.
void sweep_power_cuts(const Scenario& sc, std::optional<std::pair<size_t, Fault>> fault,
                      Tally& tally) {
  const std::string plain = sample_data();
  const std::string data = data_of(sc, plain);
  std::string what;
  if (fault) {
    what = " with " + describe(fault->second) + " at call " + std::to_string(fault->first);
  }
  auto prepare = [&](SimDos& sim) {
    set_up(sim, sc, plain);
    if (fault) sim.inject_at(fault->first, fault->second);
  };
  SimDos clean;
  set_up(clean, sc, plain);
  run_whole_program(clean);
  const Files uninterrupted = files_of(clean);
  SimDos whole;
  prepare(whole);
  run_whole_program(whole);
  const std::vector<Call> log = whole.calls();
  const std::vector<Role> roles = roles_of(log);
  auto note = [&](const std::string& where, const std::string& wrong) {
    ++tally.points;
    if (!wrong.empty()) {
      tally.failures.push_back(std::string(sc.name) + what + ", power cut " + where + wrong);
    }
  };
  note("after the run", lost_by_cut(whole, data, sc, uninterrupted));
  for (size_t k = 0; k < log.size(); ++k) {
    if (fault && fault->first == k) continue;  // the call meets that fault instead
    SimDos sim;
    prepare(sim);
    Fault cut;
    cut.kind = Fault::Kind::kPowerCut;
    sim.inject_at(k, cut);
    try {
      run_program(sim, run_sequence);
    } catch (const SimPowerCut&) {
    } catch (const SimTerminated&) {  // cut while unwinding: the run went on
    }
    std::string where = "at call " + std::to_string(k) + " " + op_name(log[k].op) + " h" +
                        std::to_string(log[k].handle);
    note(where,
         sim.power_was_cut() ? lost_by_cut(sim, data, sc, uninterrupted) : "; the run was not cut");
    ++tally.by_role[roles[k]];
  }
}

void report(const char* name, const Tally& tally) {
  std::printf("%s: %zu points\n", name, tally.points);
  const size_t shown_failures = std::min<size_t>(tally.failures.size(), 40);
  for (size_t i = 0; i < shown_failures; ++i) ADD_FAILURE() << tally.failures[i];
  EXPECT_EQ(tally.failures.size(), 0u);
}

TEST(PowerCutSweep, AtEveryCallTheDataSurvivesInTheInputOrTheBackup) {
  Tally tally;
  for (const Scenario& sc : kScenarios) sweep_power_cuts(sc, std::nullopt, tally);
  report("power-cut sweep", tally);
  // Cuts in the copy, between it and the rewrite, and in the rewrite.
  expect_covered("power-cut sweep", tally,
                 {Role::kLock, Role::kExec, Role::kInterpreter, Role::kOpenBackup, Role::kCheckRead,
                  Role::kOpenInput, Role::kCut, Role::kWriteBlock, Role::kCloseInput});
}

// The copy that fails on its way to the disk must not pass for a backup.
TEST(PowerCutSweep, AfterAFailureInTheCopyTheDataSurvives) {
  Tally tally;
  const Scenario& sc = kScenarios[0];
  SimDos clean;
  set_up(clean, sc, sample_data());
  run_whole_program(clean);
  const std::vector<Call> log = clean.calls();
  const std::vector<Role> roles = roles_of(log);
  for (size_t k = 0; k < log.size(); ++k) {
    if (roles[k] != Role::kInterpreter) continue;
    for (const Fault& fault : faults_for(log[k])) {
      if (fault.kind != Fault::Kind::kDosError && fault.kind != Fault::Kind::kShortWrite) continue;
      sweep_power_cuts(sc, std::make_pair(k, fault), tally);
    }
  }
  report("power-cut sweep after a failing copy", tally);
  // Cuts in what is left of the failing copy and in the check that finds it.
  expect_covered("power-cut sweep after a failing copy", tally,
                 {Role::kExec, Role::kInterpreter, Role::kOpenBackup});
}

}  // namespace
}  // namespace vt
