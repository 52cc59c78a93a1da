// The simulated machine: its set-up, and the process calls (command tail,
// environment, memory, vectors, exec, terminate). Every call is logged
// before it does anything, so a fault handler that throws out of a call
// leaves the log and the drive as they were when the fault was delivered.
#include <string>
#include <utility>

#include "platform/sim/sim_state.h"

namespace vt {

using namespace sim;

SimDos::SimDos() : s_(std::make_unique<State>()) {
  s_->drive.root = s_->drive.make(true);
  s_->handles[kStdIn].kind = HandleKind::kStdin;
  s_->handles[kStdOut].kind = HandleKind::kStdout;
  s_->handles[kStdErr].kind = HandleKind::kStderr;
  s_->screen.blank_screen();
  add_file("C:\\COMMAND.COM", "");
}

SimDos::~SimDos() = default;

void SimDos::set_tail(std::string_view tail_without_cr) {
  s_->tail = std::string(tail_without_cr);
}

void SimDos::set_env(std::vector<std::string> entries) {
  s_->env = std::move(entries);
}

void SimDos::set_version(uint8_t major, uint8_t minor) {
  s_->dos_version = {major, minor};
}

void SimDos::set_resize_answer(uint16_t dos_error, uint16_t largest) {
  s_->resize_error = dos_error;
  s_->resize_largest = largest;
}

void SimDos::set_stack_room(size_t bytes) {
  s_->stack_room = bytes;
}

void SimDos::set_data_segment_room(size_t bytes) {
  s_->segment_room = bytes;
}

void SimDos::set_string_space_available(size_t bytes) {
  s_->far_room = bytes;
}

void SimDos::set_exec(ExecHook hook) {
  s_->exec_hook = std::move(hook);
}

void SimDos::set_program(ProgramMain main, size_t tail_max) {
  s_->program = std::move(main);
  s_->program_tail_max = tail_max;
}

void SimDos::set_host_copy(bool served) {
  s_->host_copy = served;
}

bool SimDos::break_check() const {
  return s_->break_on;
}

const Vectors& SimDos::vectors() const {
  return s_->vecs;
}

std::optional<uint8_t> SimDos::terminated() const {
  return s_->exit_code;
}

std::vector<std::string> SimDos::execs() const {
  return s_->exec_log;
}

std::string SimDos::command_tail() {
  Scope c(*s_, Op::kCommandTail, 0, 0, "");
  return s_->tail.substr(0, kCommandTailMax) + '\r';
}

std::vector<std::string> SimDos::environment() {
  Scope c(*s_, Op::kEnvironment, 0, 0, "");
  return s_->env;
}

DosVersion SimDos::version() {
  Scope c(*s_, Op::kVersion, 0, 0, "");
  return s_->dos_version;
}

DosResult SimDos::resize_memory(uint16_t paragraphs) {
  Scope c(*s_, Op::kResizeMemory, 0, paragraphs, "");
  if (c.failed()) return c.fault_answer();
  if (s_->resize_error && *s_->resize_error != kDosOk) {
    uint16_t error = *s_->resize_error;
    s_->resize_error.reset();  // the next resize succeeds
    return c.answer(DosResult{error == kDosNoMemory ? s_->resize_largest : uint16_t{0}, error});
  }
  return c.answer(DosResult{});
}

size_t SimDos::data_segment_room() {
  Scope c(*s_, Op::kDataSegmentRoom, 0, 0, "");
  return s_->segment_room;
}

size_t SimDos::string_space_available() {
  Scope c(*s_, Op::kStringSpaceAvailable, 0, 0, "");
  return s_->far_room;
}

Vectors SimDos::get_vectors() {
  Scope c(*s_, Op::kGetVectors, 0, 0, "");
  return s_->vecs;
}

size_t SimDos::stack_room() {
  Scope c(*s_, Op::kStackRoom, 0, 0, "");
  return s_->stack_room;
}

DosResult SimDos::set_vectors(Vectors v) {
  Scope c(*s_, Op::kSetVectors, 0, 0, "");
  if (c.failed()) return c.fault_answer();
  s_->vecs = std::move(v);
  return c.answer(DosResult{});
}

bool SimDos::get_break_check() {
  Scope c(*s_, Op::kGetBreakCheck, 0, 0, "");
  return s_->break_on;
}

void SimDos::set_break_check(bool on) {
  Scope c(*s_, Op::kSetBreakCheck, 0, on ? 1 : 0, "");
  s_->break_on = on;
}

DosResult SimDos::exec(std::string_view program, std::string_view tail) {
  s_->exec_log.push_back(std::string(program) + "|" + std::string(tail));
  Scope c(*s_, Op::kExec, 0, tail.size(), program);
  if (c.failed()) return c.fault_answer();
  if (s_->exec_hook) {
    ExecHook hook = s_->exec_hook;  // a copy: the hook may replace itself
    return c.answer(hook(*this, program, tail));
  }
  Found f = s_->drive.find(program);
  if (f.error != kDosOk) return c.fail(f.error);
  if (f.device != Device::kNone) return c.fail(kDosAccessDenied);
  if (!f.node) return c.fail(kDosFileNotFound);
  if (f.node->dir) return c.fail(kDosAccessDenied);
  DosResult done = c.answer(DosResult{});
  if (s_->program) {
    ProgramMain main = s_->program;  // a copy: the program may replace itself
    // The program keeps what its own command tail holds, as on the host.
    main(*this, tail.substr(0, s_->program_tail_max));
  }
  return done;
}

void SimDos::terminate(uint8_t return_code) {
  { Scope c(*s_, Op::kTerminate, 0, return_code, ""); }
  s_->exit_code = return_code;
  throw SimTerminated{return_code};
}

}  // namespace vt
