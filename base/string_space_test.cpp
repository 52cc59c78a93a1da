#include "base/string_space.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/error.h"

namespace vt {
namespace {

uint16_t error_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const Error& e) {
    return e.code;
  }
  return 0;
}

// The space holds exactly the live values, whatever the values are made of:
// other strings, a part of the variable's own value, or a join with it.
TEST(Text, ValuesAndTheirRoom) {
  StringSpace space(1000);
  Text a(space), b(space);
  a.assign("  abc  ");
  EXPECT_EQ(space.used(), 7u);
  a.assign(a.view().substr(2, 3));  // a trim of its own value
  EXPECT_EQ(a.view(), "abc");
  a.assign(a.view());
  EXPECT_EQ(a.view(), "abc");
  a.assign_join("<", a.view(), ">");  // a join that reads the old value
  EXPECT_EQ(a.view(), "<abc>");
  a.assign_join(a.view(), a.view());
  EXPECT_EQ(a.view(), "<abc><abc>");
  b.assign(std::string(300, 'y'));  // grows its room
  b.assign_join("(", a.view(), ")");
  EXPECT_EQ(b.view(), "(<abc><abc>)");
  EXPECT_EQ(space.used(), a.size() + b.size());
  for (int i = 0; i < 100; ++i) a.assign_join(a.view().substr(1), a.view().substr(0, 1));
  EXPECT_EQ(a.view(), "<abc><abc>") << "rotated round ten times";
  b.assign("");
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(space.used(), a.size());
}

// A refused assignment leaves the value and the space as they were.
TEST(Text, RefusedAssignmentsKeepTheValue) {
  StringSpace space(20);
  Text a(space);
  a.assign("0123456789");
  EXPECT_EQ(error_of([&] { a.assign(std::string(11, 'x')); }), kErrOutOfStringSpace);
  EXPECT_EQ(error_of([&] { a.assign_join(a.view(), "x"); }), kErrOutOfStringSpace);
  std::string big(kMaxTextLength + 1, 'x');
  EXPECT_EQ(error_of([&] { a.assign(big); }), kErrIllegalFunction);
  EXPECT_EQ(error_of([&] { a.assign_join(big.substr(1), "a", "b"); }), kErrIllegalFunction);
  EXPECT_EQ(a.view(), "0123456789");
  EXPECT_EQ(space.used(), 10u);
  a.assign(std::string(10, 'z'));  // new value fits once the old one goes
  EXPECT_EQ(space.used(), 10u);
}

// A value that is only accounted holds its length in the space, and the
// next assignment, of any kind, gives that room back.
TEST(Text, UnreadValuesAreAccountedOnly) {
  StringSpace space(100);
  Text a(space);
  a.assign("abcdef");
  a.assign_unread(40);
  EXPECT_EQ(space.used(), 40u);
  EXPECT_EQ(a.size(), 40u);
  EXPECT_EQ(error_of([&] { a.assign_unread(101); }), kErrOutOfStringSpace);
  EXPECT_EQ(error_of([&] { a.assign_unread(kMaxTextLength + 1); }), kErrIllegalFunction);
  EXPECT_EQ(space.used(), 40u);
  a.assign("xy");
  EXPECT_EQ(a.view(), "xy");
  EXPECT_EQ(space.used(), 2u);
  a.assign_unread(30);
  a.assign_join("<", "abc", ">");
  EXPECT_EQ(a.view(), "<abc>");
  a.assign_unread(7);
  {
    Text b(space);
    b.assign_unread(50);
    EXPECT_EQ(space.used(), 57u);
  }
  EXPECT_EQ(space.used(), 7u);
}

}  // namespace
}  // namespace vt
