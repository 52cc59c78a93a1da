#include "platform/win32/errors.h"

#include "platform/dos.h"

namespace vt {
namespace {

struct Row {
  uint32_t code;
  DosFailure dos;
};

// The low codes are DOS's own and keep their meaning; 19 to 31 are the
// faults DOS raised through its critical-error interrupt.
const Row kTable[] = {
    {1, plain_failure(kDosInvalidFunction)},
    {kWinFileNotFound, plain_failure(kDosFileNotFound)},
    {kWinPathNotFound, plain_failure(kDosPathNotFound)},
    {4, plain_failure(kDosNoHandles)},
    {kWinAccessDenied, plain_failure(kDosAccessDenied)},
    {kWinInvalidHandle, plain_failure(kDosInvalidHandle)},
    {7, plain_failure(kDosArenaTrashed)},
    {kWinNotEnoughMemory, plain_failure(kDosNoMemory)},
    {9, plain_failure(kDosInvalidBlock)},
    {10, plain_failure(kDosInvalidEnvironment)},
    {11, plain_failure(kDosInvalidFormat)},
    {12, plain_failure(kDosInvalidAccess)},
    {14, plain_failure(kDosNoMemory)},  // out of memory
    {kDosInvalidDrive, plain_failure(kDosInvalidDrive)},
    {19, critical_failure(kCritWriteProtect)},
    {20, critical_failure(kCritUnknownUnit)},
    {21, critical_failure(kCritNotReady)},
    {22, critical_failure(kCritUnknownCommand)},
    {23, critical_failure(kCritCrc)},
    {24, critical_failure(kCritBadRequest)},
    {25, critical_failure(kCritSeek)},
    {26, critical_failure(kCritUnknownMedia)},
    {27, critical_failure(kCritSectorNotFound)},
    {28, critical_failure(kCritOutOfPaper)},
    {29, critical_failure(kCritWriteFault)},
    {30, critical_failure(kCritReadFault)},
    {31, critical_failure(kCritGeneralFailure)},
    // Another process holds the file or a region of it.
    {kWinSharingViolation, plain_failure(kDosAccessDenied, kExtSharingViolation)},
    {kWinLockViolation, plain_failure(kDosAccessDenied, kExtLockViolation)},
    {1224, plain_failure(kDosAccessDenied, kExtSharingViolation)},  // a mapped section is open
    {34, critical_failure(kCritNotReady)},  // the wrong disk is in the drive
    // Full disks; a file or quota limit counts as one.
    {kWinHandleDiskFull, full_disk_failure()},
    {kWinDiskFull, full_disk_failure()},
    {223, full_disk_failure()},   // file too large
    {1295, full_disk_failure()},  // quota exceeded
    // Names that no path can reach.
    {53, plain_failure(kDosPathNotFound)},    // bad network path
    {67, plain_failure(kDosPathNotFound)},    // bad network name
    {111, plain_failure(kDosPathNotFound)},   // name too long for the buffer
    {123, plain_failure(kDosPathNotFound)},   // a name the file system cannot hold
    {161, plain_failure(kDosPathNotFound)},   // bad path name
    {206, plain_failure(kDosPathNotFound)},   // name too long
    {1921, plain_failure(kDosPathNotFound)},  // links lead nowhere
    // Refusals: DOS has only "access denied" for them.
    {50, plain_failure(kDosAccessDenied)},  // not supported
    {80, plain_failure(kDosAccessDenied)},  // file exists
    {82, plain_failure(kDosAccessDenied, kExtCannotMake)},
    {87, plain_failure(kDosAccessDenied)},  // invalid parameter
    {kWinBrokenPipe, plain_failure(kDosAccessDenied)},
    {kWinNoData, plain_failure(kDosAccessDenied)},  // the pipe is being closed
    {267, plain_failure(kDosAccessDenied)},         // a folder where a file was wanted
    // Memory and program loading.
    {1450, plain_failure(kDosNoMemory)},      // no system resources
    {1455, plain_failure(kDosNoMemory)},      // commit limit
    {193, plain_failure(kDosInvalidFormat)},  // not a program
    {216, plain_failure(kDosInvalidFormat)},  // a program for another machine
    // Devices and networks that stopped answering.
    {55, critical_failure(kCritNotReady)},          // the device is no longer there
    {64, critical_failure(kCritNotReady)},          // the network name went away
    {121, critical_failure(kCritNotReady)},         // timed out
    {433, critical_failure(kCritUnknownUnit)},      // no such device
    {1167, critical_failure(kCritNotReady)},        // device not connected
    {1231, critical_failure(kCritNotReady)},        // network unreachable
    {1005, critical_failure(kCritUnknownMedia)},    // no known file system on the volume
    {59, critical_failure(kCritGeneralFailure)},    // unexpected network error
    {483, critical_failure(kCritGeneralFailure)},   // device hardware error
    {1006, critical_failure(kCritGeneralFailure)},  // the volume changed under an open file
    {1117, critical_failure(kCritGeneralFailure)},  // I/O device error
    {1392, critical_failure(kCritGeneralFailure)},  // file corrupt
    {1393, critical_failure(kCritGeneralFailure)},  // disk corrupt
};

}  // namespace

DosFailure windows_failure(uint32_t code) {
  for (const Row& row : kTable) {
    if (row.code == code) return row.dos;
  }
  return plain_failure(kDosAccessDenied);
}

}  // namespace vt
