#include "platform/host_errors.h"

#include <cerrno>

#include "platform/dos.h"

namespace vt {
namespace {

struct Row {
  int host;
  DosFailure dos;
};

constexpr DosFailure plain(uint16_t error, uint8_t extended = 0) {
  return {error, extended ? extended : static_cast<uint8_t>(error), false, 0, false};
}

// DOS answers a failed request that raised a critical-error event, when the
// handler fails it or none is installed, with 19 + the critical code; 59h
// reports the same.
constexpr DosFailure critical(uint8_t code) {
  uint16_t error = kDosCriticalBase + code;
  return {error, static_cast<uint8_t>(error), true, code, false};
}

// A file system without room: writes fall short; a create that finds no room
// for its directory entry is "access denied" with extended error 52h.
constexpr DosFailure full() {
  return {kDosAccessDenied, kExtCannotMake, false, 0, true};
}

// First match wins (some errno values are aliases of others).
const Row kTable[] = {
    // Names. ENOENT is "file not found"; the caller answers 3 instead when
    // the folder of the name is missing, as DOS tells the two apart.
    {ENOENT, plain(kDosFileNotFound)},
    {ENOTDIR, plain(kDosPathNotFound)},       // a folder part is a file
    {ENAMETOOLONG, plain(kDosPathNotFound)},  // no such path can exist
    {ELOOP, plain(kDosPathNotFound)},         // symbolic links lead nowhere
    // Handles.
    {EMFILE, plain(kDosNoHandles)},
    {ENFILE, plain(kDosNoHandles)},
    {EBADF, plain(kDosInvalidHandle)},
    // Refusals: DOS has only "access denied" for them.
    {EACCES, plain(kDosAccessDenied)},
    {EPERM, plain(kDosAccessDenied)},
    {EISDIR, plain(kDosAccessDenied)},  // DOS refuses to open a folder as a file
    {EEXIST, plain(kDosAccessDenied)},
    {EXDEV, plain(kDosAccessDenied)},
    {ENOTEMPTY, plain(kDosAccessDenied)},
    {EINVAL, plain(kDosAccessDenied)},  // e.g. a name the file system cannot hold
    {EOVERFLOW, plain(kDosAccessDenied)},
    {ENOTSUP, plain(kDosAccessDenied)},
    {EOPNOTSUPP, plain(kDosAccessDenied)},
    // A pipe whose reader is gone. A plain refusal, not a critical error, so
    // that writes to a redirected standard output can be ignored.
    {EPIPE, plain(kDosAccessDenied)},
    // Another process holds the file: a sharing violation.
    {ETXTBSY, plain(kDosAccessDenied, kExtSharingViolation)},
    {EBUSY, plain(kDosAccessDenied, kExtSharingViolation)},
    // A region under a mandatory lock: a lock violation.
    {EAGAIN, plain(kDosAccessDenied, kExtLockViolation)},
    {EWOULDBLOCK, plain(kDosAccessDenied, kExtLockViolation)},
    {EDEADLK, plain(kDosAccessDenied, kExtLockViolation)},
    {ENOLCK, plain(kDosAccessDenied, kExtLockViolation)},
    // Memory and program loading (exec).
    {ENOMEM, plain(kDosNoMemory)},
    {ENOBUFS, plain(kDosNoMemory)},
    {E2BIG, plain(kDosInvalidEnvironment)},
    {ENOEXEC, plain(kDosInvalidFormat)},
    // Full disk; a file-size limit counts as one.
    {ENOSPC, full()},
    {EDQUOT, full()},
    {EFBIG, full()},
    // What DOS reports through its critical-error interrupt.
    {EROFS, critical(kCritWriteProtect)},
    {ENODEV, critical(kCritUnknownUnit)},  // a device file with no driver behind it
    {ENXIO, critical(kCritNotReady)},      // a device that is not there now
#ifdef ENOMEDIUM
    {ENOMEDIUM, critical(kCritNotReady)},
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, critical(kCritUnknownMedia)},
#endif
    // A network file system that stopped answering.
    {ETIMEDOUT, critical(kCritNotReady)},
    {ENOTCONN, critical(kCritNotReady)},
    {EHOSTDOWN, critical(kCritNotReady)},
    {EIO, critical(kCritGeneralFailure)},
    {ESTALE, critical(kCritGeneralFailure)},  // the file went away under an open handle
};

}  // namespace

DosFailure dos_failure(int host_errno) {
  for (const Row& row : kTable) {
    if (row.host == host_errno) return row.dos;
  }
  return plain(kDosAccessDenied);
}

}  // namespace vt
