// What DOS would report for a host error (errno): a DOS error code, a
// critical-error event, or a full disk. One table, in errors.cpp.
#ifndef VORTELAN_PLATFORM_POSIX_ERRORS_H_
#define VORTELAN_PLATFORM_POSIX_ERRORS_H_

#include "platform/dos_failure.h"

namespace vt {

// The mapping of `host_errno`; an errno without a row of its own is
// "access denied" (5), a plain refusal.
DosFailure dos_failure(int host_errno);

}  // namespace vt

#endif  // VORTELAN_PLATFORM_POSIX_ERRORS_H_
