#include "platform/posix/errors.h"

#include <cerrno>

#include "platform/dos.h"

namespace vt {
namespace {

struct Row {
  int host;
  DosFailure dos;
};

// First match wins (some errno values are aliases of others).
const Row kTable[] = {
    // Names. ENOENT is "file not found"; the caller answers 3 instead when
    // the folder of the name is missing, as DOS tells the two apart.
    {ENOENT, plain_failure(kDosFileNotFound)},
    {ENOTDIR, plain_failure(kDosPathNotFound)},       // a folder part is a file
    {ENAMETOOLONG, plain_failure(kDosPathNotFound)},  // no such path can exist
    {ELOOP, plain_failure(kDosPathNotFound)},         // symbolic links lead nowhere
    // Handles.
    {EMFILE, plain_failure(kDosNoHandles)},
    {ENFILE, plain_failure(kDosNoHandles)},
    {EBADF, plain_failure(kDosInvalidHandle)},
    // Refusals: DOS has only "access denied" for them.
    {EACCES, plain_failure(kDosAccessDenied)},
    {EPERM, plain_failure(kDosAccessDenied)},
    {EISDIR, plain_failure(kDosAccessDenied)},  // DOS refuses to open a folder as a file
    {EEXIST, plain_failure(kDosAccessDenied)},
    {EXDEV, plain_failure(kDosAccessDenied)},
    {ENOTEMPTY, plain_failure(kDosAccessDenied)},
    {EINVAL, plain_failure(kDosAccessDenied)},  // e.g. a name the file system cannot hold
    {EOVERFLOW, plain_failure(kDosAccessDenied)},
    {ENOTSUP, plain_failure(kDosAccessDenied)},
    {EOPNOTSUPP, plain_failure(kDosAccessDenied)},
    // A pipe whose reader is gone. A plain refusal, not a critical error, so
    // that writes to a redirected standard output can be ignored.
    {EPIPE, plain_failure(kDosAccessDenied)},
    // Another process holds the file: a sharing violation.
    {ETXTBSY, plain_failure(kDosAccessDenied, kExtSharingViolation)},
    {EBUSY, plain_failure(kDosAccessDenied, kExtSharingViolation)},
    // A region under a mandatory lock: a lock violation.
    {EAGAIN, plain_failure(kDosAccessDenied, kExtLockViolation)},
    {EWOULDBLOCK, plain_failure(kDosAccessDenied, kExtLockViolation)},
    {EDEADLK, plain_failure(kDosAccessDenied, kExtLockViolation)},
    {ENOLCK, plain_failure(kDosAccessDenied, kExtLockViolation)},
    // Memory and program loading (exec).
    {ENOMEM, plain_failure(kDosNoMemory)},
    {ENOBUFS, plain_failure(kDosNoMemory)},
    {E2BIG, plain_failure(kDosInvalidEnvironment)},
    {ENOEXEC, plain_failure(kDosInvalidFormat)},
    // Full disk; a file-size limit counts as one.
    {ENOSPC, full_disk_failure()},
    {EDQUOT, full_disk_failure()},
    {EFBIG, full_disk_failure()},
    // What DOS reports through its critical-error interrupt.
    {EROFS, critical_failure(kCritWriteProtect)},
    {ENODEV, critical_failure(kCritUnknownUnit)},  // a device file with no driver behind it
    {ENXIO, critical_failure(kCritNotReady)},      // a device that is not there now
#ifdef ENOMEDIUM
    {ENOMEDIUM, critical_failure(kCritNotReady)},
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, critical_failure(kCritUnknownMedia)},
#endif
    // A network file system that stopped answering.
    {ETIMEDOUT, critical_failure(kCritNotReady)},
    {ENOTCONN, critical_failure(kCritNotReady)},
    {EHOSTDOWN, critical_failure(kCritNotReady)},
    {EIO, critical_failure(kCritGeneralFailure)},
    {ESTALE, critical_failure(kCritGeneralFailure)},  // the file went away under an open handle
};

}  // namespace

DosFailure dos_failure(int host_errno) {
  for (const Row& row : kTable) {
    if (row.host == host_errno) return row.dos;
  }
  return plain_failure(kDosAccessDenied);
}

}  // namespace vt
