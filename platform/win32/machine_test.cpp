// The Win32 machine's own cases, beyond the contract that every machine keeps.
#include "platform/win32/machine.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>
#include <winioctl.h>

#include <cwchar>
#include <string>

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

// The lock takes one byte, the last of the 64-bit range, whatever the
// region asked: every byte of a file over 2 GiB is still read and written
// through other handles, the one at 2 GiB that the region names too.
TEST(Win32Lock, EveryDataByteStaysFree) {
  HostMachine m;
  ASSERT_TRUE(m.ready());
  m.file("BIG.DAT", "x");
  {
    // Sparse, so that the host writes no gigabytes of zeros.
    HANDLE h = CreateFileW(L"BIG.DAT", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &n, nullptr);
    CloseHandle(h);
  }
  Dos& dos = m.dos();
  DosResult locker = dos.open("BIG.DAT", kAccessRead);
  ASSERT_FALSE(locker.failed());
  ASSERT_FALSE(dos.lock(locker.value, 0x7FFFFFFF, 1).failed());
  DosResult writer = dos.open("BIG.DAT", kAccessWrite);
  DosResult reader = dos.open("BIG.DAT", kAccessRead);
  ASSERT_FALSE(writer.failed());
  ASSERT_FALSE(reader.failed());
  const uint64_t kPast3GiB = (uint64_t{3} << 30) + 7;
  for (uint64_t at : {uint64_t{0x7FFFFFFF}, kPast3GiB}) {
    SCOPED_TRACE(at);
    const uint8_t z = 'z';
    uint8_t got = 0;
    ASSERT_FALSE(dos.seek(writer.value, kSeekStart, static_cast<int64_t>(at), nullptr).failed());
    EXPECT_EQ(dos.write(writer.value, &z, 1).value, 1);
    ASSERT_FALSE(dos.seek(reader.value, kSeekStart, static_cast<int64_t>(at), nullptr).failed());
    EXPECT_EQ(dos.read(reader.value, &got, 1).value, 1);
    EXPECT_EQ(got, z);
  }
  EXPECT_EQ(dos.lock(reader.value, 0, 1).error, kDosLockViolation);
  for (DosResult h : {locker, writer, reader}) dos.close(h.value);
}

// A name that reaches a file by its 8.3 alias while the file's long name is
// another one is told as such; the long name and a name in another letter
// case are the file's own.
TEST(Win32Names, AnAliasOfAnotherLongNameIsTold) {
  HostMachine m;
  ASSERT_TRUE(m.ready());
  m.file("survey notes.bak", "old");
  m.file("DATA.BAK", "x");
  wchar_t alias[MAX_PATH] = {};
  DWORD n = GetShortPathNameW(L"survey notes.bak", alias, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, DWORD{MAX_PATH});
  if (std::wstring(alias) == L"survey notes.bak") GTEST_SKIP() << "the volume makes no 8.3 aliases";
  const std::string short_name = utf16_to_cp437(std::u16string(alias, alias + n));
  Dos& dos = m.dos();
  const std::string drive(1, static_cast<char>('A' + dos.current_drive()));
  struct Case {
    std::string name;
    bool alias;
  } cases[] = {
      {short_name, true},          {drive + ":" + short_name, true},
      {"survey notes.bak", false}, {"data.bak", false},
      {"Data.Bak", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileFacts facts;
    ASSERT_FALSE(dos.name_facts(c.name, &facts).failed());
    EXPECT_EQ(facts.alias, c.alias);
    EXPECT_EQ(facts.kind, kKindFile);
  }
}

// The DACL of a file, as text.
std::wstring dacl_text(const wchar_t* path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            nullptr, nullptr, &sd) != ERROR_SUCCESS) {
    return L"none";
  }
  LPWSTR text = nullptr;
  std::wstring out = L"none";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
          sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    out = text;
    LocalFree(text);
  }
  LocalFree(sd);
  return out;
}

// The DACL that lets the current user alone in, as a descriptor.
PSECURITY_DESCRIPTOR private_rights() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  alignas(TOKEN_USER) unsigned char buf[256];
  DWORD n = 0;
  bool ok = GetTokenInformation(token, TokenUser, buf, sizeof buf, &n);
  CloseHandle(token);
  LPWSTR user = nullptr;
  if (!ok || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &user)) {
    return nullptr;
  }
  std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(user) + L")";
  LocalFree(user);
  PSECURITY_DESCRIPTOR sd = nullptr;
  ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr);
  return sd;
}

// The interpreter's copy gets the DACL of what it copies, a new target and
// an older one alike, however more open the folder or the older file is.
TEST(Win32Copy, TheTargetGetsTheRightsOfTheSource) {
  HostMachine m;
  ASSERT_TRUE(m.ready());
  m.file("OLD.BAK", "older");
  const std::wstring open_rights = dacl_text(L"OLD.BAK");
  PSECURITY_DESCRIPTOR rights = private_rights();
  ASSERT_NE(rights, nullptr);
  SECURITY_ATTRIBUTES made{sizeof made, rights, FALSE};
  HANDLE h = CreateFileW(L"DATA.TXT", GENERIC_WRITE, 0, &made, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  LocalFree(rights);
  const std::wstring private_text = dacl_text(L"DATA.TXT");
  ASSERT_NE(private_text, open_rights);
  Dos& dos = m.dos();
  DosResult source = dos.open("DATA.TXT", kAccessRead);
  ASSERT_FALSE(source.failed());
  for (const wchar_t* target : {L"NEW.BAK", L"OLD.BAK"}) {
    std::string name(target, target + wcslen(target));
    SCOPED_TRACE(name);
    DosResult copy = dos.create_copy(name, source.value);
    ASSERT_FALSE(copy.failed());
    EXPECT_EQ(dos.close(copy.value).error, kDosOk);
    EXPECT_EQ(dacl_text(target), private_text);
  }
  dos.close(source.value);
}

// The run's own look at rights: a file that lets in whom another does not
// is wider; given the other's rights, it is no longer. The files the user
// makes are the user's.
TEST(Win32Rights, WiderRightsAndTheirCopy) {
  HostMachine m;
  ASSERT_TRUE(m.ready());
  m.file("OPEN.BAK", "older");
  PSECURITY_DESCRIPTOR rights = private_rights();
  ASSERT_NE(rights, nullptr);
  SECURITY_ATTRIBUTES made{sizeof made, rights, FALSE};
  HANDLE h = CreateFileW(L"DATA.TXT", GENERIC_WRITE, 0, &made, CREATE_NEW, 0, nullptr);
  LocalFree(rights);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  Dos& dos = m.dos();
  DosResult input = dos.open("DATA.TXT", kAccessRead);
  DosResult backup = dos.open("OPEN.BAK", kAccessReadWrite | kShareDenyWrite);
  ASSERT_FALSE(input.failed());
  ASSERT_FALSE(backup.failed());
  EXPECT_TRUE(dos.wider_rights(backup.value, input.value));
  EXPECT_FALSE(dos.wider_rights(input.value, backup.value));
  EXPECT_FALSE(dos.copy_rights(input.value, backup.value).failed());
  EXPECT_FALSE(dos.wider_rights(backup.value, input.value));
  EXPECT_EQ(dacl_text(L"OPEN.BAK"), dacl_text(L"DATA.TXT"));
  FileFacts facts;
  ASSERT_FALSE(dos.handle_facts(backup.value, &facts).failed());
  EXPECT_EQ(facts.owner, FileFacts::Owner::kUser);
  FileFacts by_name;
  ASSERT_FALSE(dos.name_facts("OPEN.BAK", &by_name).failed());
  EXPECT_EQ(by_name.owner_id, facts.owner_id);
  EXPECT_EQ(by_name.id, facts.id);
  for (DosResult r : {input, backup}) dos.close(r.value);
}

// Sharing: a handle that lets no one write the file keeps other programs
// and the machine's other handles to reading it; a commit of one of them
// is flushed through the machine's handle that writes the file, and fails
// where there is none. A file with the read-only attribute is not opened
// for writing.
TEST(Win32Sharing, AHandleThatDeniesWritingLetsOthersOnlyRead) {
  HostMachine m;
  ASSERT_TRUE(m.ready());
  m.file("DATA.BAK", "abc");
  m.file("ONLY.BAK", "abc");
  m.file("LOCKED.TXT", "abc");
  ASSERT_TRUE(SetFileAttributesW(L"LOCKED.TXT", FILE_ATTRIBUTE_READONLY));
  Dos& dos = m.dos();
  DosResult held = dos.open("DATA.BAK", kAccessReadWrite | kShareDenyWrite);
  ASSERT_FALSE(held.failed());
  DosResult reader = dos.open("DATA.BAK", kAccessRead);
  ASSERT_FALSE(reader.failed());
  EXPECT_EQ(dos.open("DATA.BAK", kAccessWrite).error, kDosAccessDenied);
  EXPECT_EQ(dos.extended_error(), kExtSharingViolation);
  HANDLE other = CreateFileW(L"DATA.BAK", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  EXPECT_FALSE(dos.commit(reader.value).failed());

  DosResult only = dos.open("ONLY.BAK", kAccessRead | kShareDenyWrite);
  ASSERT_FALSE(only.failed());
  EXPECT_EQ(dos.commit(only.value).error, kDosAccessDenied);

  EXPECT_EQ(dos.open("LOCKED.TXT", kAccessReadWrite).error, kDosAccessDenied);
  EXPECT_EQ(dos.open("LOCKED.TXT", kAccessWrite).error, kDosAccessDenied);
  DosResult read_only = dos.open("LOCKED.TXT", kAccessRead);
  EXPECT_FALSE(read_only.failed());
  for (DosResult h : {held, reader, only, read_only}) dos.close(h.value);
  SetFileAttributesW(L"LOCKED.TXT", FILE_ATTRIBUTE_NORMAL);
}

// The folder of the run's files stays the folder its names were looked up
// in: no program renames it while it is held, and it may be renamed once
// another folder is held instead.
TEST(Win32Folder, AHeldFolderIsNotRenamed) {
  HostMachine m;
  ASSERT_TRUE(m.ready());
  m.folder("WORK");
  m.folder("OTHER");
  Dos& dos = m.dos();
  EXPECT_EQ(dos.hold_folder("NONE").error, kDosPathNotFound);
  ASSERT_FALSE(dos.hold_folder("WORK").failed());
  EXPECT_FALSE(MoveFileW(L"WORK", L"MOVED"));
  DosResult made = dos.create_new("WORK\\DATA.VTJ", 0);
  ASSERT_FALSE(made.failed());
  dos.close(made.value);
  ASSERT_FALSE(dos.hold_folder("OTHER").failed());
  EXPECT_TRUE(MoveFileW(L"WORK", L"MOVED"));
  EXPECT_TRUE(m.bytes("MOVED/DATA.VTJ").has_value());
}

}  // namespace
}  // namespace vt::contract
