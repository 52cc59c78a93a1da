// What a DOS call makes of its critical-error handler's answer; the same
// rules on every host.
#ifndef VORTELAN_PLATFORM_CRITICAL_ANSWER_H_
#define VORTELAN_PLATFORM_CRITICAL_ANSWER_H_

#include <cstdint>
#include <optional>

#include "platform/dos.h"

namespace vt {

// The call's answer once the handler has spoken, or nothing when the call
// is to be tried again. Ignore gives `ignore_value` where the call allows
// it (there is no handle to invent for an open); Retry tries again while
// `retries` lasts; every other answer, and one the call cannot take, fails
// the call with 83.
inline std::optional<DosResult> after_critical(CriticalAction action, bool ignorable,
                                               uint16_t ignore_value, bool retryable,
                                               int& retries) {
  switch (action) {
    case CriticalAction::kIgnore:
      if (ignorable) return DosResult{ignore_value, kDosOk};
      break;
    case CriticalAction::kRetry:
      if (retryable && retries-- > 0) return std::nullopt;
      break;
    case CriticalAction::kAbort:
    case CriticalAction::kFail:
      break;
  }
  return DosResult{0, kDosFailOnInt24};
}

}  // namespace vt

#endif  // VORTELAN_PLATFORM_CRITICAL_ANSWER_H_
