// What the simulated machine holds (SimDos::SimulatedPc) and one logged
// call (SimDos::Scope), shared by the files that implement its calls, one
// concern each (sim_calls, sim_files, sim_screen, dos_sim).
#ifndef VORTELAN_PLATFORM_SIM_SIM_STATE_H_
#define VORTELAN_PLATFORM_SIM_SIM_STATE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/dos_sim.h"
#include "platform/sim/sim_calls.h"
#include "platform/sim/sim_drive.h"
#include "platform/sim/sim_screen.h"

namespace vt {

namespace sim {

constexpr int kMaxHandles = 20;
constexpr uint16_t kFirstFileHandle = 5;

enum class HandleKind { kClosed, kStdin, kStdout, kStderr, kFile, kNul, kCon };

struct Handle {
  HandleKind kind = HandleKind::kClosed;
  NodePtr node;
  NodePtr folder;  // the folder it was opened in, whose entries a commit writes
  size_t pos = 0;
  uint8_t access = kAccessRead;
  std::optional<uint16_t> info;  // set by set_device_info
  // The bytes of the last read_in_place, or the room the last write_in_place
  // lent: each call gives a fresh one, so that a view kept too long shows.
  std::vector<uint8_t> lent;
};

// Whether a handle that open or create gave (a file or a device) was opened
// for `access` alone: DOS refuses the other direction on it, with 5.
inline bool opened_only_for(const Handle& h, uint8_t access) {
  bool opened =
      h.kind == HandleKind::kFile || h.kind == HandleKind::kNul || h.kind == HandleKind::kCon;
  return opened && h.access == access;
}

// A lock taken through one handle. It covers the whole file, whatever
// region was asked for: the host's lock can do no finer for a file open
// for reading, and the program takes one lock per file.
struct FileLock {
  const void* machine;  // whose handle: machines that share a drive share its locks
  uint16_t handle;
  uint64_t node;
};
using Locks = std::shared_ptr<std::vector<FileLock>>;

// What fault delivery leaves for the call to do.
struct Delivery {
  bool fail = false;
  uint16_t error = kDosOk;
  bool short_write = false;
  uint16_t short_count = 0;
  std::optional<uint8_t> extended;  // for 59h once the call answers the error
};

}  // namespace sim

struct SimDos::SimulatedPc {
  sim::Drive drive;
  sim::Screen screen;
  sim::CallLog log;

  std::string tail;
  std::vector<std::string> env{"COMSPEC=C:\\COMMAND.COM"};
  DosVersion dos_version{5, 0};
  bool borrowed = false;
  std::optional<uint16_t> resize_error;
  uint16_t resize_largest = 0x1000;
  size_t segment_room = 48 * 1024;
  size_t far_room = 1024 * 1024;
  size_t stack_room = 1024 * 1024;
  Vectors vecs;
  bool break_on = true;
  ExecHook exec_hook;
  bool host_copy = false;
  bool windows_shell = false;
  ProgramMain program;
  size_t program_tail_max = kInterpreterTailMax;
  std::vector<std::string> exec_log;
  std::optional<uint8_t> exit_code;
  uint8_t ext_error = kExtNone;
  int resets = 0;

  bool stdin_console = true;
  bool stdout_console = true;
  std::string stdin_bytes;
  size_t stdin_pos = 0;
  std::string stdout_data;
  std::array<sim::Handle, sim::kMaxHandles> handles;
  sim::Locks locks = std::make_shared<std::vector<sim::FileLock>>();
  void drop_locks_of(uint16_t handle) {
    std::erase_if(*locks,
                  [&](const sim::FileLock& l) { return l.machine == this && l.handle == handle; });
  }

  // Bytes written through a file handle at its position.
  static void put(sim::Handle& h, std::string_view data) {
    h.node->modified = h.node->changed = sim::next_stamp();
    std::string& bytes = h.node->bytes;
    if (bytes.size() < h.pos + data.size()) bytes.resize(h.pos + data.size());
    bytes.replace(h.pos, data.size(), data);
    h.pos += data.size();
  }

  sim::Handle* handle_at(uint16_t h) {
    if (h >= sim::kMaxHandles || handles[h].kind == sim::HandleKind::kClosed) return nullptr;
    return &handles[h];
  }

  std::optional<uint16_t> free_handle() const {
    for (uint16_t h = sim::kFirstFileHandle; h < sim::kMaxHandles; ++h) {
      if (handles[h].kind == sim::HandleKind::kClosed) return h;
    }
    return std::nullopt;
  }

  uint16_t open_handle(const sim::Found& f, sim::NodePtr node, uint8_t access) {
    uint16_t h = *free_handle();
    sim::Handle& hd = handles[h];
    hd = sim::Handle{};
    if (f.device == sim::Device::kNul) {
      hd.kind = sim::HandleKind::kNul;
    } else if (f.device == sim::Device::kCon) {
      hd.kind = sim::HandleKind::kCon;
    } else {
      hd.kind = sim::HandleKind::kFile;
      hd.node = std::move(node);
      hd.folder = f.parent;
    }
    hd.access = access;
    return h;
  }
};

// Logs a call and delivers its fault, if any. The handlers run after the
// call is logged and before it does any work.
class SimDos::Scope {
 public:
  Scope(SimDos::SimulatedPc& s, Op op, uint16_t handle, size_t count, std::string_view text)
      : pc_(s), index_(s.log.calls.size()) {
    uint32_t place = s.log.place_source ? s.log.place_source() : 0;
    s.log.calls.push_back(Call{op, handle, count, kDosOk, std::string(text), place});
    std::optional<Fault> fault = s.log.take_fault(index_, op, handle);
    if (fault) deliver(*fault);
  }
  const sim::Delivery& delivery() const { return d_; }
  bool failed() const { return d_.fail; }
  DosResult answer(DosResult r) {
    pc_.log.calls[index_].error = r.error;
    if (r.failed() && !injected_) pc_.ext_error = static_cast<uint8_t>(r.error);
    return r;
  }
  DosResult fail(uint16_t error) { return answer(DosResult{0, error}); }
  DosResult fault_answer() {
    injected_ = true;
    if (d_.extended) pc_.ext_error = *d_.extended;
    return answer(DosResult{0, d_.error});
  }
  Call& call() { return pc_.log.calls[index_]; }

 private:
  void deliver(const Fault& f) {
    switch (f.kind) {
      case Fault::Kind::kDosError:
        d_.extended = f.extended;
        d_.fail = true;
        d_.error = f.dos_error;
        break;
      case Fault::Kind::kShortWrite:
        d_.short_write = true;
        d_.short_count = f.short_count;
        break;
      case Fault::Kind::kCritical: {
        // DOS's extended codes 13h to 1Fh follow the critical-error codes.
        pc_.ext_error =
            f.extended != kExtNone ? f.extended : static_cast<uint8_t>(0x13 + f.critical.code);
        CriticalHandler handler = pc_.vecs.critical;  // a copy: the handler may replace it
        CriticalAction action = handler ? handler(f.critical) : CriticalAction::kFail;
        if (action == CriticalAction::kFail || action == CriticalAction::kAbort) {
          d_.fail = true;
          d_.error = kDosFailOnInt24;
        }
        break;
      }
      case Fault::Kind::kTrapDivide: {
        TrapHandler handler = pc_.vecs.divide;
        if (handler) handler(true);
        break;
      }
      case Fault::Kind::kTrapOverflow: {
        TrapHandler handler = pc_.vecs.overflow;
        if (handler) handler(true);
        break;
      }
      case Fault::Kind::kOtherProgram:
        if (f.other && *f.other) (*f.other)();
        break;
      case Fault::Kind::kTermination: {
        TerminationHandler handler = pc_.vecs.terminate;
        if (handler) handler();
        break;
      }
      case Fault::Kind::kPowerCut: {
        // Whatever runs while the test regains control must not change
        // what the reboot finds.
        std::map<const sim::Node*, sim::NodePtr> made;
        pc_.drive.cut_root = sim::Drive::copy_drive(pc_.drive.root, made);
        // A call made while an exception unwinds (from a destructor) is
        // left to run: a second exception would end the test's process.
        if (std::uncaught_exceptions() == 0) throw SimPowerCut{};
        break;
      }
    }
  }

  sim::UnderWay under_way_;  // first, so that it outlives a handler that throws
  SimDos::SimulatedPc& pc_;
  size_t index_;
  sim::Delivery d_;
  bool injected_ = false;
};

}  // namespace vt

#endif  // VORTELAN_PLATFORM_SIM_SIM_STATE_H_
