#include "platform/win32/errors.h"

#include "gtest/gtest.h"
#include "platform/dos.h"

namespace vt {
namespace {

// What the text files and the interpreter rely on, as for the POSIX table:
// 2/3 tell a missing file from a missing path, 5 with 20h/21h is a sharing
// or lock violation, a full disk falls short, and the faults that DOS
// raised as critical errors come with their codes.
TEST(WindowsErrors, Table) {
  struct Case {
    uint32_t code;
    uint16_t error;
    uint8_t extended;
    bool critical;
    uint8_t critical_code;
    bool full;
  };
  const Case cases[] = {
      {2, 2, 2, false, 0, false},
      {3, 3, 3, false, 0, false},
      {4, 4, 4, false, 0, false},
      {5, 5, 5, false, 0, false},
      {6, 6, 6, false, 0, false},
      {8, 8, 8, false, 0, false},
      {14, 8, 8, false, 0, false},
      {15, 15, 15, false, 0, false},
      {123, 3, 3, false, 0, false},
      {206, 3, 3, false, 0, false},
      {32, 5, kExtSharingViolation, false, 0, false},
      {33, 5, kExtLockViolation, false, 0, false},
      {82, 5, kExtCannotMake, false, 0, false},
      {109, 5, 5, false, 0, false},
      {193, 11, 11, false, 0, false},
      {39, 5, kExtCannotMake, false, 0, true},
      {112, 5, kExtCannotMake, false, 0, true},
      {19, 19, 19, true, kCritWriteProtect, false},
      {21, 21, 21, true, kCritNotReady, false},
      {29, 29, 29, true, kCritWriteFault, false},
      {31, 31, 31, true, kCritGeneralFailure, false},
      {1117, 31, 31, true, kCritGeneralFailure, false},
      {1167, 21, 21, true, kCritNotReady, false},
      {99999, 5, 5, false, 0, false},  // no row of its own
  };
  for (const Case& c : cases) {
    DosFailure f = windows_failure(c.code);
    SCOPED_TRACE(c.code);
    EXPECT_EQ(f.error, c.error);
    EXPECT_EQ(f.extended, c.extended);
    EXPECT_EQ(f.critical, c.critical);
    if (c.critical) {
      EXPECT_EQ(f.critical_code, c.critical_code);
    }
    EXPECT_EQ(f.full, c.full);
  }
}

// DOS's own codes 19 to 31 are its critical errors: every one comes back
// as the event whose code it carries.
TEST(WindowsErrors, CriticalRangeIsDosOwn) {
  for (uint32_t code = 19; code <= 31; ++code) {
    DosFailure f = windows_failure(code);
    SCOPED_TRACE(code);
    EXPECT_TRUE(f.critical);
    EXPECT_EQ(f.critical_code, code - 19);
    EXPECT_EQ(f.error, code);
  }
}

}  // namespace
}  // namespace vt
