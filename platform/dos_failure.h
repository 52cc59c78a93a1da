// What a failed host call answers in DOS terms, the one failure type of
// both real machines: each keeps its own table from its host's error codes
// to these (platform/posix/errors.cpp, platform/win32/errors.cpp).
#ifndef VORTELAN_PLATFORM_DOS_FAILURE_H_
#define VORTELAN_PLATFORM_DOS_FAILURE_H_

#include <cstdint>

#include "platform/dos.h"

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

// The rows of a host's table. A plain refusal: `error`, which 59h reports
// too unless `extended` says otherwise.
constexpr DosFailure plain_failure(uint16_t error, uint8_t extended = 0) {
  return {error, extended ? extended : static_cast<uint8_t>(error), false, 0, false};
}

// DOS answers a failed request that raised a critical-error event, when the
// handler fails it or none is installed, with 19 + the critical code; 59h
// reports the same.
constexpr DosFailure critical_failure(uint8_t code) {
  uint16_t error = kDosCriticalBase + code;
  return {error, static_cast<uint8_t>(error), true, code, false};
}

// A file system without room: writes fall short; a create that finds no room
// for its directory entry is "access denied" with extended error 52h.
constexpr DosFailure full_disk_failure() {
  return {kDosAccessDenied, kExtCannotMake, false, 0, true};
}

}  // namespace vt

#endif  // VORTELAN_PLATFORM_DOS_FAILURE_H_
