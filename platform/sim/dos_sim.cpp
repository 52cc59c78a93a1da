// The simulated machine: its set-up, and the process calls (command tail,
// environment, memory, vectors, exec, terminate). Every call is logged
// before it does anything, so a fault handler that throws out of a call
// leaves the log and the drive as they were when the fault was delivered.
#include <string>
#include <utility>

#include "platform/sim/sim_state.h"

namespace vt {

using namespace sim;

SimDos::SimDos() : pc_(std::make_unique<SimulatedPc>()) {
  pc_->drive.root = pc_->drive.make(true);
  pc_->handles[kStdIn].kind = HandleKind::kStdin;
  pc_->handles[kStdOut].kind = HandleKind::kStdout;
  pc_->handles[kStdErr].kind = HandleKind::kStderr;
  pc_->screen.blank_screen();
  // An empty file is enough: exec only looks the name up and then runs the main given to
  // set_program, never these bytes.
  add_file("C:\\COMMAND.COM", "");
}

// Defined here because unique_ptr needs the complete SimulatedPc to delete it, and the header only
// declares that type.
SimDos::~SimDos() = default;

void SimDos::set_tail(std::string_view tail_without_cr) {
  pc_->tail = std::string(tail_without_cr);
}

void SimDos::set_env(std::vector<std::string> entries) {
  pc_->env = std::move(entries);
}

void SimDos::set_version(uint8_t major, uint8_t minor) {
  pc_->dos_version = {major, minor};
}

void SimDos::set_borrowed_rights(bool borrowed) {
  pc_->borrowed = borrowed;
}

void SimDos::set_resize_answer(uint16_t dos_error, uint16_t largest) {
  pc_->resize_error = dos_error;
  pc_->resize_largest = largest;
}

void SimDos::set_stack_room(size_t bytes) {
  pc_->stack_room = bytes;
}

void SimDos::set_data_segment_room(size_t bytes) {
  pc_->segment_room = bytes;
}

void SimDos::set_string_space_available(size_t bytes) {
  pc_->far_room = bytes;
}

void SimDos::set_exec(ExecHook hook) {
  pc_->exec_hook = std::move(hook);
}

// The limit is applied in exec, and only to what the main gets: the exec log and an exec hook see
// the whole tail.
void SimDos::set_program(ProgramMain main, size_t tail_max) {
  pc_->program = std::move(main);
  pc_->program_tail_max = tail_max;
}

void SimDos::set_host_copy(bool served) {
  pc_->host_copy = served;
}

// Reads the flag without a Scope, so a test can look at it without adding to the call log or
// meeting a fault, unlike get_break_check.
bool SimDos::break_check() const {
  return pc_->break_on;
}

const Vectors& SimDos::vectors() const {
  return pc_->vecs;
}

std::optional<uint8_t> SimDos::terminated() const {
  return pc_->exit_code;
}

std::vector<std::string> SimDos::execs() const {
  return pc_->exec_log;
}

std::string SimDos::command_tail() {
  Scope c(*pc_, Op::kCommandTail, 0, 0, "");
  // The CR comes on top of the limit: an empty tail answers a lone CR, and the longest answer is
  // kCommandTailMax + 1 bytes.
  return pc_->tail.substr(0, kCommandTailMax) + '\r';
}

std::vector<std::string> SimDos::environment() {
  Scope c(*pc_, Op::kEnvironment, 0, 0, "");
  return pc_->env;
}

DosVersion SimDos::version() {
  Scope c(*pc_, Op::kVersion, 0, 0, "");
  return pc_->dos_version;
}

bool SimDos::borrowed_rights() {
  Scope c(*pc_, Op::kBorrowedRights, 0, 0, "");
  return pc_->borrowed;
}

DosResult SimDos::resize_memory(uint16_t paragraphs) {
  Scope c(*pc_, Op::kResizeMemory, 0, paragraphs, "");
  if (c.failed()) return c.fault_answer();
  // After set_resize_answer(8, 0x1000) the first resize answers error 8 with value 0x1000 and the
  // second succeeds. Errors other than kDosNoMemory carry value 0, and a stored 0 counts as no
  // error.
  if (pc_->resize_error && *pc_->resize_error != kDosOk) {
    uint16_t error = *pc_->resize_error;
    pc_->resize_error.reset();  // the next resize succeeds
    return c.answer(DosResult{error == kDosNoMemory ? pc_->resize_largest : uint16_t{0}, error});
  }
  return c.answer(DosResult{});
}

size_t SimDos::data_segment_room() {
  Scope c(*pc_, Op::kDataSegmentRoom, 0, 0, "");
  return pc_->segment_room;
}

size_t SimDos::string_space_available() {
  Scope c(*pc_, Op::kStringSpaceAvailable, 0, 0, "");
  return pc_->far_room;
}

Vectors SimDos::get_vectors() {
  Scope c(*pc_, Op::kGetVectors, 0, 0, "");
  return pc_->vecs;
}

size_t SimDos::stack_room() {
  Scope c(*pc_, Op::kStackRoom, 0, 0, "");
  return pc_->stack_room;
}

DosResult SimDos::set_vectors(Vectors v) {
  Scope c(*pc_, Op::kSetVectors, 0, 0, "");
  // Checked before the move, so a failed call leaves the old handlers installed.
  if (c.failed()) return c.fault_answer();
  pc_->vecs = std::move(v);
  return c.answer(DosResult{});
}

bool SimDos::get_break_check() {
  Scope c(*pc_, Op::kGetBreakCheck, 0, 0, "");
  return pc_->break_on;
}

void SimDos::set_break_check(bool on) {
  Scope c(*pc_, Op::kSetBreakCheck, 0, on ? 1 : 0, "");
  pc_->break_on = on;
}

DosResult SimDos::exec(std::string_view program, std::string_view tail) {
  // Noted ahead of the Scope, so execs() also lists an attempt that an injected fault then fails
  // or throws out of.
  pc_->exec_log.push_back(std::string(program) + "|" + std::string(tail));
  Scope c(*pc_, Op::kExec, 0, tail.size(), program);
  if (c.failed()) return c.fault_answer();
  if (pc_->exec_hook) {
    ExecHook hook = pc_->exec_hook;  // a copy: the hook may replace itself
    return c.answer(hook(*this, program, tail));
  }
  Found f = pc_->drive.find(program);
  if (f.error != kDosOk) return c.fail(f.error);
  // Asked before the node, so a device name is refused with access denied whether or not a node
  // came with it.
  if (f.device != Device::kNone) return c.fail(kDosAccessDenied);
  if (!f.node) return c.fail(kDosFileNotFound);
  if (f.node->dir) return c.fail(kDosAccessDenied);
  // The answer is settled before the program runs, and main's return value is dropped: exec
  // succeeds once the file is found, even when no program is set.
  DosResult done = c.answer(DosResult{});
  if (pc_->program) {
    ProgramMain main = pc_->program;  // a copy: the program may replace itself
    // The program keeps what its own command tail holds, as on the host.
    main(*this, tail.substr(0, pc_->program_tail_max));
  }
  return done;
}

void SimDos::terminate(uint8_t return_code) {
  { Scope c(*pc_, Op::kTerminate, 0, return_code, ""); }
  // Set before the throw, so terminated() can answer once the test has caught SimTerminated. A
  // fault that throws out of the Scope above leaves it as it was.
  pc_->exit_code = return_code;
  throw SimTerminated{return_code};
}

}  // namespace vt
