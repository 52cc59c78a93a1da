// The simulated machine's call log and fault injection.
#include <utility>

#include "platform/sim/sim_state.h"

namespace vt {

using namespace sim;

namespace {

// One count for the whole process, not one per machine, and a plain int: calls made from two
// threads at once would race on it.
int g_calls_under_way = 0;

}  // namespace

namespace sim {

UnderWay::UnderWay() {
  ++g_calls_under_way;
}
UnderWay::~UnderWay() {
  --g_calls_under_way;
}

// The call is counted before a fault is looked for, so nth is 0 for an op's first call, and a call
// that fails by another fault still uses up its number. A fault set by call index wins over one
// set by op and count, and that one over a standing fault.
std::optional<Fault> CallLog::take_fault(size_t index, Op op, uint16_t handle) {
  size_t nth = op_counts[static_cast<size_t>(op)]++;
  for (auto it = at_faults.begin(); it != at_faults.end(); ++it) {
    if (it->at == index) {
      Fault f = it->fault;
      at_faults.erase(it);
      return f;
    }
  }
  for (auto it = on_faults.begin(); it != on_faults.end(); ++it) {
    if (it->op == op && it->nth == nth) {
      Fault f = it->fault;
      on_faults.erase(it);
      return f;
    }
  }
  for (const auto& a : always_faults) {
    if (a.op == op && a.handle == handle) return a.fault;
  }
  return std::nullopt;
}

}  // namespace sim

const char* op_name(Op op) {
  switch (op) {
#define VORTELAN_SIM_OP_NAME(op, name) \
  case Op::op:                         \
    return name;
    VORTELAN_SIM_OPS(VORTELAN_SIM_OP_NAME)
#undef VORTELAN_SIM_OP_NAME
  }
  // Reached only by an Op value that VORTELAN_SIM_OPS does not list.
  return "?";
}

void SimDos::inject_at(size_t at_call, Fault fault) {
  pc_->log.at_faults.push_back({at_call, fault});
}

void SimDos::inject_on(Op op, size_t nth, Fault fault) {
  pc_->log.on_faults.push_back({op, nth, fault});
}

void SimDos::inject_always(Op op, uint16_t handle, Fault fault) {
  pc_->log.always_faults.push_back({op, handle, fault});
}

void SimDos::set_place_source(std::function<uint32_t()> source) {
  pc_->log.place_source = std::move(source);
}

int SimDos::calls_under_way() {
  return g_calls_under_way;
}

// The counts per op run on, so the nth of a later inject_on still counts from the log's start.
void SimDos::clear_faults() {
  pc_->log.at_faults.clear();
  pc_->log.on_faults.clear();
  pc_->log.always_faults.clear();
}

const std::vector<Call>& SimDos::calls() const {
  return pc_->log.calls;
}

std::vector<Call> SimDos::calls_of(Op op) const {
  std::vector<Call> out;
  for (const auto& c : pc_->log.calls) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}

size_t SimDos::call_count() const {
  return pc_->log.calls.size();
}

}  // namespace vt
