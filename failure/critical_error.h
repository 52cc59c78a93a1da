// The critical-error handler (INT 24h): DOS's disk and device failures
// become numbered errors at the place of the file step; DOS's own retry
// prompt never shows.
#ifndef VORTELAN_FAILURE_CRITICAL_ERROR_H_
#define VORTELAN_FAILURE_CRITICAL_ERROR_H_

#include <cstdint>

#include "platform/dos.h"

namespace vt {

// The error a critical error turns into, and whether the disk is reset
// first (a write-protected disk). `extended` is the extended error
// (function 59h), looked at on DOS 3.0 or later only.
struct CriticalMapping {
  uint16_t number;
  bool reset_disk = false;
  bool operator==(const CriticalMapping&) const = default;
};
CriticalMapping map_critical_error(const CriticalError& event, DosVersion version,
                                   uint8_t extended);

// The handler to install. It raises the mapped error out of the DOS
// request; a critical error met during its own disk reset is answered
// with Ignore.
CriticalHandler make_critical_handler(Dos& dos, DosVersion version);

}  // namespace vt

#endif  // VORTELAN_FAILURE_CRITICAL_ERROR_H_
