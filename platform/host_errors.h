// What DOS would report for a host error (errno): a DOS error code, a
// critical-error event, or a full disk. One table, in host_errors.cpp.
#ifndef VORTELAN_PLATFORM_HOST_ERRORS_H_
#define VORTELAN_PLATFORM_HOST_ERRORS_H_

#include <cstdint>

namespace vt {

// DOS error codes beyond those of dos.h that the table answers.
enum HostDosError : uint16_t {
  kDosInvalidEnvironment = 10,
  kDosInvalidFormat = 11,
  kDosCriticalBase = 19,  // 19 + critical code: the answer when no handler is installed
};

struct DosFailure {
  uint16_t error = 0;     // the DOS error code answered
  uint8_t extended = 0;   // what function 59h reports afterwards
  bool critical = false;  // DOS raises a critical-error event first
  uint8_t critical_code = 0;
  // A full disk: a write stores what fits and answers the short count;
  // every other call answers `error`.
  bool full = false;
};

// The mapping of `host_errno`; an errno without a row of its own is
// "access denied" (5), a plain refusal.
DosFailure dos_failure(int host_errno);

}  // namespace vt

#endif  // VORTELAN_PLATFORM_HOST_ERRORS_H_
