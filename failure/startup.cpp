#include "failure/startup.h"

#include <string>

#include "base/error.h"
#include "failure/critical_error.h"
#include "failure/end_sequence.h"
#include "failure/report.h"
#include "failure/traps.h"

namespace vt {

namespace {

// A refused start, the silent end on DOS 1.x included, ends with 255.
constexpr uint8_t kStatusRefused = 255;
constexpr uint16_t kLargestBlock = 0xFFFF;
// What the program's statements need of the stack, their deepest step (the
// backup check's two blocks) with room to spare.
constexpr size_t kStatementsFrame = 96 * 1024;
constexpr std::string_view kBorrowedRightsLine =
    "VORTELAN will not run set-user-ID or set-group-ID: the command interpreter it starts "
    "would get those rights. Install it without them.\r\n";

// The NO87 text to echo, or empty: the value of the first "NO87=" entry
// after its leading blanks.
std::string_view no87_text(const std::vector<std::string>& environment) {
  constexpr std::string_view kPrefix = "NO87=";
  for (const std::string& entry : environment) {
    std::string_view e = entry;
    if (e.substr(0, kPrefix.size()) != kPrefix) continue;
    e.remove_prefix(kPrefix.size());
    size_t start = e.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view{} : e.substr(start);
  }
  return {};
}

// Whether device information `info` names the console.
bool is_console_device(uint16_t info) {
  return (info & kDevCharacter) != 0 && (info & (kDevConsoleIn | kDevConsoleOut)) != 0;
}

bool older_than(DosVersion v, uint8_t major, uint8_t minor) {
  return v.major < major || (v.major == major && v.minor < minor);
}

void echo_no87(Dos& dos) {
  std::vector<std::string> env = dos.environment();
  std::string_view text = no87_text(env);
  if (text.empty()) return;
  std::string line(text);
  line += "\r\n";
  dos.write(kStdOut, reinterpret_cast<const uint8_t*>(line.data()),
            static_cast<uint16_t>(line.size()));
}

void install_handlers(Dos& dos, StartState& state) {
  state.start_vectors = dos.get_vectors();
  state.own_vectors.critical = make_critical_handler(dos, state.version);
  state.own_vectors.divide = make_divide_handler();
  state.own_vectors.overflow = make_overflow_handler();
  state.end_request = std::make_shared<EndRequest>();
  state.own_vectors.terminate = make_termination_handler(state.end_request);
  if (dos.set_vectors(state.own_vectors).failed()) raise_error(kCodeInitFailed);
}

// Takes the largest block DOS can give. Too little memory is no refusal:
// the block stays as it is, and string space decides whether the run goes on.
void grow_memory(Dos& dos) {
  DosResult r = dos.resize_memory(kLargestBlock);
  if (r.error == kDosNoMemory) r = dos.resize_memory(r.value);
  if (!r.failed() || r.error == kDosNoMemory) return;
  raise_error(r.error == kDosArenaTrashed ? kCodeArenaError : kCodeFarHeapCorrupt);
}

bool handle_is_console(Dos& dos, uint16_t handle) {
  DosResult r = dos.get_device_info(handle);
  return !r.failed() && is_console_device(r.value);
}

}  // namespace

void start_up(Dos& dos, StartState& state) {
  {
    StatementPlace at(kStartVersion);
    state.version = dos.version();
    if (older_than(state.version, 2, 0)) terminate_run(dos, kStatusRefused);
  }
  // A program that runs with another user's rights (set-user-ID or
  // set-group-ID) would hand them to the interpreter COMSPEC names.
  if (dos.borrowed_rights()) {
    console_out(dos, kBorrowedRightsLine);
    terminate_run(dos, kStatusRefused);
  }
  {
    StatementPlace at(kStartNo87);
    echo_no87(dos);
  }
  if (older_than(state.version, 2, 10)) raise_error(kCodeNeedsDos210);
  {
    StatementPlace at(kStartMachine);
    install_handlers(dos, state);
    if (dos.set_up_console().failed()) raise_error(kCodeInitFailed);
  }
  {
    StatementPlace at(kStartMemory);
    if (dos.data_segment_room() == 0) raise_error(kCodeNoRoom);
    grow_memory(dos);
  }
  {
    StatementPlace at(kStartConsoleFlags);
    state.flags.stdout_redirected = !handle_is_console(dos, kStdOut);
    state.flags.stdin_redirected = !handle_is_console(dos, kStdIn);
    state.start_break_check = dos.get_break_check();
    dos.set_break_check(false);
  }
  {
    StatementPlace at(kStartStringSpace);
    state.string_space = dos.string_space_available();
    if (state.string_space == 0) raise_error(kErrOutOfMemory);
  }
  StatementPlace at(kStartStack);
  if (dos.stack_room() < kStatementsFrame) raise_error(kCodeOutOfStack);
}

}  // namespace vt
