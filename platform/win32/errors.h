// What DOS would report for a Windows error code (GetLastError): a DOS
// error code, a critical-error event, or a full disk. One table, in
// errors.cpp; it needs no Windows header, so it is tested on every host.
#ifndef VORTELAN_PLATFORM_WIN32_ERRORS_H_
#define VORTELAN_PLATFORM_WIN32_ERRORS_H_

#include <cstdint>

#include "platform/dos_failure.h"

namespace vt {

// Windows error codes that the Win32 layer looks at by name.
enum WindowsError : uint32_t {
  kWinInvalidFunction = 1,
  kWinFileNotFound = 2,
  kWinPathNotFound = 3,
  kWinAccessDenied = 5,
  kWinInvalidHandle = 6,
  kWinNotEnoughMemory = 8,
  kWinSharingViolation = 32,
  kWinLockViolation = 33,
  kWinHandleDiskFull = 39,
  kWinNotSupported = 50,
  kWinBrokenPipe = 109,
  kWinDiskFull = 112,
  kWinNoData = 232,
};

// The mapping of `code`; a code without a row of its own is "access
// denied" (5), a plain refusal.
DosFailure windows_failure(uint32_t code);

}  // namespace vt

#endif  // VORTELAN_PLATFORM_WIN32_ERRORS_H_
