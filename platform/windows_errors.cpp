#include "platform/windows_errors.h"

#include "platform/dos.h"

namespace vt {
namespace {

struct Row {
  uint32_t code;
  DosFailure dos;
};

constexpr DosFailure plain(uint16_t error, uint8_t extended = 0) {
  return {error, extended ? extended : static_cast<uint8_t>(error), false, 0, false};
}

// As DOS answers a request whose critical-error event was failed: 19 + code.
constexpr DosFailure critical(uint8_t code) {
  uint16_t error = kDosCriticalBase + code;
  return {error, static_cast<uint8_t>(error), true, code, false};
}

constexpr DosFailure full() {
  return {kDosAccessDenied, kExtCannotMake, false, 0, true};
}

// The low codes are DOS's own and keep their meaning; 19 to 31 are the
// faults DOS raised through its critical-error interrupt.
const Row kTable[] = {
    {1, plain(kDosInvalidFunction)},
    {kWinFileNotFound, plain(kDosFileNotFound)},
    {kWinPathNotFound, plain(kDosPathNotFound)},
    {4, plain(kDosNoHandles)},
    {kWinAccessDenied, plain(kDosAccessDenied)},
    {kWinInvalidHandle, plain(kDosInvalidHandle)},
    {7, plain(kDosArenaTrashed)},
    {kWinNotEnoughMemory, plain(kDosNoMemory)},
    {9, plain(kDosInvalidBlock)},
    {10, plain(kDosInvalidEnvironment)},
    {11, plain(kDosInvalidFormat)},
    {12, plain(kDosInvalidAccess)},
    {14, plain(kDosNoMemory)},  // out of memory
    {kDosInvalidDrive, plain(kDosInvalidDrive)},
    {19, critical(kCritWriteProtect)},
    {20, critical(kCritUnknownUnit)},
    {21, critical(kCritNotReady)},
    {22, critical(kCritUnknownCommand)},
    {23, critical(kCritCrc)},
    {24, critical(kCritBadRequest)},
    {25, critical(kCritSeek)},
    {26, critical(kCritUnknownMedia)},
    {27, critical(kCritSectorNotFound)},
    {28, critical(kCritOutOfPaper)},
    {29, critical(kCritWriteFault)},
    {30, critical(kCritReadFault)},
    {31, critical(kCritGeneralFailure)},
    // Another process holds the file or a region of it.
    {kWinSharingViolation, plain(kDosAccessDenied, kExtSharingViolation)},
    {kWinLockViolation, plain(kDosAccessDenied, kExtLockViolation)},
    {1224, plain(kDosAccessDenied, kExtSharingViolation)},  // a mapped section is open
    {34, critical(kCritNotReady)},                          // the wrong disk is in the drive
    // Full disks; a file or quota limit counts as one.
    {kWinHandleDiskFull, full()},
    {kWinDiskFull, full()},
    {223, full()},   // file too large
    {1295, full()},  // quota exceeded
    // Names that no path can reach.
    {53, plain(kDosPathNotFound)},    // bad network path
    {67, plain(kDosPathNotFound)},    // bad network name
    {111, plain(kDosPathNotFound)},   // name too long for the buffer
    {123, plain(kDosPathNotFound)},   // a name the file system cannot hold
    {161, plain(kDosPathNotFound)},   // bad path name
    {206, plain(kDosPathNotFound)},   // name too long
    {1921, plain(kDosPathNotFound)},  // links lead nowhere
    // Refusals: DOS has only "access denied" for them.
    {50, plain(kDosAccessDenied)},  // not supported
    {80, plain(kDosAccessDenied)},  // file exists
    {82, plain(kDosAccessDenied, kExtCannotMake)},
    {87, plain(kDosAccessDenied)},  // invalid parameter
    {kWinBrokenPipe, plain(kDosAccessDenied)},
    {kWinNoData, plain(kDosAccessDenied)},  // the pipe is being closed
    {267, plain(kDosAccessDenied)},         // a folder where a file was wanted
    // Memory and program loading.
    {1450, plain(kDosNoMemory)},      // no system resources
    {1455, plain(kDosNoMemory)},      // commit limit
    {193, plain(kDosInvalidFormat)},  // not a program
    {216, plain(kDosInvalidFormat)},  // a program for another machine
    // Devices and networks that stopped answering.
    {55, critical(kCritNotReady)},          // the device is no longer there
    {64, critical(kCritNotReady)},          // the network name went away
    {121, critical(kCritNotReady)},         // timed out
    {433, critical(kCritUnknownUnit)},      // no such device
    {1167, critical(kCritNotReady)},        // device not connected
    {1231, critical(kCritNotReady)},        // network unreachable
    {1005, critical(kCritUnknownMedia)},    // no known file system on the volume
    {59, critical(kCritGeneralFailure)},    // unexpected network error
    {483, critical(kCritGeneralFailure)},   // device hardware error
    {1006, critical(kCritGeneralFailure)},  // the volume changed under an open file
    {1117, critical(kCritGeneralFailure)},  // I/O device error
    {1392, critical(kCritGeneralFailure)},  // file corrupt
    {1393, critical(kCritGeneralFailure)},  // disk corrupt
};

}  // namespace

DosFailure windows_failure(uint32_t code) {
  for (const Row& row : kTable) {
    if (row.code == code) return row.dos;
  }
  return plain(kDosAccessDenied);
}

}  // namespace vt
