// The simulated machine's call log and the faults waiting for its calls.
#ifndef VORTELAN_PLATFORM_SIM_SIM_CALLS_H_
#define VORTELAN_PLATFORM_SIM_SIM_CALLS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/sim/dos_sim.h"

namespace vt::sim {

struct AtFault {
  size_t at;
  Fault fault;
};
struct OnFault {
  Op op;
  size_t nth;
  Fault fault;
};
struct AlwaysFault {
  Op op;
  uint16_t handle;
  Fault fault;
};

struct CallLog {
  std::vector<Call> calls;
  std::array<size_t, kOpCount> op_counts{};
  std::vector<AtFault> at_faults;
  std::vector<OnFault> on_faults;
  std::vector<AlwaysFault> always_faults;
  std::function<uint32_t()> place_source;  // for each call's place, when set

  // The fault for call `index`, an `op` on `handle`, taken off its list
  // unless it stays for every such call.
  std::optional<Fault> take_fault(size_t index, Op op, uint16_t handle);
};

// Counts a call as under way for as long as it lasts, however it ends.
struct UnderWay {
  UnderWay();
  ~UnderWay();
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;
};

}  // namespace vt::sim

#endif  // VORTELAN_PLATFORM_SIM_SIM_CALLS_H_
