// The Win32 machine's own cases, beyond the contract that every machine keeps.
#include "platform/win32/machine.h"

#include "gtest/gtest.h"
#include "platform/sim/contract.h"

namespace vt::contract {
namespace {

// The host flushes only through a handle with write access; the commit of a
// file opened for reading (the backup that cmd.exe's copy wrote) is flushed
// through a second handle on the same file, which the host refuses while
// another program lets no one write the file: that answer shows the flush
// is asked of the host at all.
TEST(Win32Commit, FileOpenedForReadingIsFlushedByTheHost) {
  HostMachine m;
  ASSERT_TRUE(m.ready());
  m.file("DATA.BAK", "abc");
  m.file("HELD.BAK", "abc");
  ReadersOnly other(L"HELD.BAK");
  ASSERT_TRUE(other.held());
  Dos& dos = m.dos();
  DosResult free = dos.open("DATA.BAK", kAccessRead);
  DosResult held = dos.open("HELD.BAK", kAccessRead);
  ASSERT_FALSE(free.failed());
  ASSERT_FALSE(held.failed());
  EXPECT_FALSE(dos.commit(free.value).failed());
  EXPECT_EQ(dos.commit(held.value).error, kDosAccessDenied);
  EXPECT_EQ(dos.extended_error(), kExtSharingViolation);
  for (uint16_t h : {free.value, held.value}) EXPECT_FALSE(dos.close(h).failed());
}

}  // namespace
}  // namespace vt::contract
