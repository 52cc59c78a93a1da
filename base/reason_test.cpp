#include "base/reason.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

Error caught(void (*raise)()) {
  try {
    raise();
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}

TEST(Reason, BelongsToTheErrorItWasRaisedWithOnly) {
  StatementPlace at(0x0042);
  Error with = caught([] { raise_because(kErrPathFileAccess, {Why::kTerminated, "A.TXT"}); });
  ASSERT_NE(reason_of(with), nullptr);
  EXPECT_EQ(reason_of(with)->file, "A.TXT");
  // Another error at another place has none of it.
  EXPECT_EQ(reason_of(Error{kErrPathFileAccess, Place{kStatementSegment, 0x0043}}), nullptr);
  EXPECT_EQ(reason_of(Error{kErrDiskFull, with.place}), nullptr);
  // The same error raised plainly again at the same place has none either.
  Error plain = caught([] { raise_error(kErrPathFileAccess); });
  EXPECT_EQ(plain.code, with.code);
  EXPECT_EQ(plain.place, with.place);
  EXPECT_EQ(reason_of(plain), nullptr);
}

TEST(Reason, LineFillsItsFieldsAndEndsWithCrLf) {
  EXPECT_EQ(reason_line({Why::kNone}), "");
  EXPECT_EQ(reason_line({Why::kTerminated}), "The run was ended by a termination request\r\n");
}

}  // namespace
}  // namespace vt
