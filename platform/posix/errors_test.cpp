#include "platform/posix/errors.h"

#include <cerrno>

#include "gtest/gtest.h"
#include "platform/dos.h"

namespace vt {
namespace {

struct Case {
  int host;
  uint16_t error;
  uint8_t extended;
  bool critical;
  uint8_t critical_code;
  bool full;
};

// What the text files and the interpreter rely on: 2/3 tell a missing file
// from a missing path, 5 with 20h/21h is a sharing or lock violation, 52h a
// full directory, and the critical codes name the DOS fault.
TEST(HostErrors, Table) {
  const Case cases[] = {
      {ENOENT, 2, 2, false, 0, false},
      {ENOTDIR, 3, 3, false, 0, false},
      {ENAMETOOLONG, 3, 3, false, 0, false},
      {EMFILE, 4, 4, false, 0, false},
      {ENFILE, 4, 4, false, 0, false},
      {EACCES, 5, 5, false, 0, false},
      {EPERM, 5, 5, false, 0, false},
      {EISDIR, 5, 5, false, 0, false},
      {EPIPE, 5, 5, false, 0, false},
      {ETXTBSY, 5, kExtSharingViolation, false, 0, false},
      {EBUSY, 5, kExtSharingViolation, false, 0, false},
      {EAGAIN, 5, kExtLockViolation, false, 0, false},
      {EBADF, 6, 6, false, 0, false},
      {ENOMEM, 8, 8, false, 0, false},
      {ENOEXEC, 11, 11, false, 0, false},
      {ENOSPC, 5, kExtCannotMake, false, 0, true},
      {EDQUOT, 5, kExtCannotMake, false, 0, true},
      {EFBIG, 5, kExtCannotMake, false, 0, true},
      {EROFS, 19, 19, true, kCritWriteProtect, false},
      {ENODEV, 20, 20, true, kCritUnknownUnit, false},
      {ENXIO, 21, 21, true, kCritNotReady, false},
#ifdef ENOMEDIUM
      {ENOMEDIUM, 21, 21, true, kCritNotReady, false},
#endif
      {EIO, 31, 31, true, kCritGeneralFailure, false},
      {99999, 5, 5, false, 0, false},  // no row of its own
  };
  for (const Case& c : cases) {
    DosFailure f = dos_failure(c.host);
    SCOPED_TRACE(c.host);
    EXPECT_EQ(f.error, c.error);
    EXPECT_EQ(f.extended, c.extended);
    EXPECT_EQ(f.critical, c.critical);
    if (c.critical) {
      EXPECT_EQ(f.critical_code, c.critical_code);
    }
    EXPECT_EQ(f.full, c.full);
  }
}

}  // namespace
}  // namespace vt
