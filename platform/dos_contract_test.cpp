// The platform contract: every machine behind `Dos` answers each case
// alike (platform/sim/contract.h sets up the two sides). What only one
// machine can show belongs in its own tests.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/contract.h"

namespace vt::contract {
namespace {

class Contract : public ContractTest {};

// DOS answers 0Ch for an access code above 2 (the sharing bits above the
// low three are no part of it), and refuses to read a handle opened for
// writing or to write one opened for reading with 5, devices included.
TEST_P(Contract, OpensWithEachAccessCode) {
  struct Case {
    uint8_t access;
    const char* path;
    uint16_t error;      // of the open
    std::string read;    // one byte read, or its error
    std::string write;   // writing "X", or its error
    std::string result;  // DATA.TXT afterwards
  } cases[] = {
      {0, "DATA.TXT", kDosOk, "a", "error 5", "abc"},
      {1, "DATA.TXT", kDosOk, "error 5", "1", "Xbc"},
      {2, "DATA.TXT", kDosOk, "a", "1", "aXc"},
      {0x40, "DATA.TXT", kDosOk, "a", "error 5", "abc"},
      {0x42, "DATA.TXT", kDosOk, "a", "1", "aXc"},
      {0, "NUL", kDosOk, "", "error 5", "abc"},
      {1, "NUL", kDosOk, "error 5", "1", "abc"},
      {3, "DATA.TXT", kDosInvalidAccess},
      {4, "DATA.TXT", kDosInvalidAccess},
      {7, "DATA.TXT", kDosInvalidAccess},
      {0xFF, "DATA.TXT", kDosInvalidAccess},
      {3, "MISSING.TXT", kDosInvalidAccess},
      {3, "D:\\DATA.TXT", kDosInvalidAccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " access " + std::to_string(c.access));
    m_->file("DATA.TXT", "abc");
    DosResult r = dos().open(c.path, c.access);
    EXPECT_EQ(r.error, c.error);
    if (r.failed()) {
      EXPECT_EQ(dos().extended_error(), c.error);
      continue;
    }
    EXPECT_EQ(get(r.value, 1), c.read);
    EXPECT_EQ(put(r.value, "X"), c.write);
    EXPECT_FALSE(dos().close(r.value).failed());
    EXPECT_EQ(m_->bytes("DATA.TXT"), c.result);
  }
}

TEST_P(Contract, NamesReachFilesWhateverTheirCase) {
  m_->file("DATA.TXT", "data");
  m_->file("A.TXT", "upper");
  m_->file("a.txt", "lower");
  m_->folder("Sub");
  m_->file("Sub/In.Txt", "in");
  // A Windows folder holds one file for both spellings, the last written.
  const bool one_spelling = GetParam().name == std::string("Win32");
  const std::string upper = one_spelling ? "lower" : "upper";
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {"data.txt", "data"},  // case-insensitive
      {"A.TXT", upper},      // an exact spelling wins
      {"a.txt", "lower"},   {"sub\\in.txt", "in"},
      {"SUB/IN.TXT", "in"}, {cwd() + "\\sub\\IN.txt", "in"},
  };
  for (const Case& c : cases) {
    uint16_t h = open(c.path, kAccessRead);
    EXPECT_EQ(get(h), c.want) << c.path;
    dos().close(h);
  }
}

// A name as the user types it to the host's shell: the host's file,
// relative to the working folder, one word for that shell; a name that
// reaches nothing is shown as given.
TEST_P(Contract, ShellNamesAreRelativeWordsOfTheHostsShell) {
  m_->file("DATA.TXT", "data");
  m_->folder("Sub");
  m_->file("Sub/In.Txt", "in");
  const bool windows = dos().windows_shell();
  EXPECT_EQ(windows, GetParam().name == std::string("Win32"));
  const std::string sub_in = windows ? "Sub\\In.Txt" : "Sub/In.Txt";
  struct Case {
    std::string path;
    std::string shown;
  } cases[] = {
      {"DATA.TXT", "DATA.TXT"},   {"MISSING.TXT", "MISSING.TXT"},
      {"Sub\\In.Txt", sub_in},    {cwd() + "\\Sub\\In.Txt", sub_in},
      {"C:DATA.TXT", "DATA.TXT"}, {"MY DATA.TXT", windows ? "\"MY DATA.TXT\"" : "'MY DATA.TXT'"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos().shell_name(c.path), c.shown) << c.path;
  // The host's spelling where the host keeps letter case apart.
  if (!windows) {
    EXPECT_EQ(dos().shell_name("sub\\in.txt"), "Sub/In.Txt");
  }
}

// One DOS name, one host file: a part that matches two entries by letter
// case, neither spelt as given, is refused by every call that takes a name
// (a Windows folder holds one file for both spellings, which answers).
TEST_P(Contract, TwoEntriesByLetterCaseNameNoFile) {
  m_->file("A.TXT", "upper");
  m_->file("a.txt", "lower");
  m_->folder("Sub");
  m_->folder("SUB");
  m_->file("Sub/X", "x");
  if (m_->names("") == std::vector<std::string>{"A.TXT", "Sub"}) {
    EXPECT_EQ(GetParam().name, std::string("Win32")) << "one file for both spellings";
    return;
  }
  for (const char* path : {"A.txt", "sub\\X"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(dos().open(path, kAccessRead).error, kDosBadName);
    EXPECT_EQ(dos().create(path, 0).error, kDosBadName);
    FileFacts facts;
    EXPECT_EQ(dos().name_facts(path, &facts).error, kDosBadName);
    FileId id;
    EXPECT_FALSE(dos().path_identity(path, &id));
  }
  EXPECT_EQ(m_->bytes("A.TXT"), "upper");
  EXPECT_EQ(m_->bytes("a.txt"), "lower");
}

// What the host holds under a name, without opening it. A FIFO and a
// dangling link are made where the host can (not on Windows); neither is
// opened or written through, and nothing waits.
TEST_P(Contract, NameKindsAndTheFilesNoDosCouldOpen) {
  // The kind of what is there; a failure answers none.
  auto kind_of = [&](const char* path) -> std::optional<uint16_t> {
    FileFacts facts;
    if (dos().name_facts(path, &facts).failed()) return std::nullopt;
    return facts.kind;
  };
  m_->file("DATA", "x");
  m_->folder("Sub");
  struct Case {
    const char* path;
    uint16_t error;
    uint16_t kind;
  } cases[] = {
      {"DATA", kDosOk, kKindFile},      {"data", kDosOk, kKindFile},
      {"Sub", kDosOk, kKindFolder},     {"NUL", kDosOk, kKindDevice},
      {"MISSING", kDosFileNotFound, 0}, {"NODIR\\X", kDosPathNotFound, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileFacts facts;
    DosResult r = dos().name_facts(c.path, &facts);
    EXPECT_EQ(r.error, c.error);
    if (!r.failed()) {
      EXPECT_EQ(facts.kind, c.kind);
    }
  }
  bool fifo = m_->fifo("FIFO");
  bool dangling = m_->link("LINK", "GONE", true);
  if (!fifo || !dangling) {
    EXPECT_EQ(GetParam().name, std::string("Win32")) << "no FIFO or symbolic link made";
  }
  if (fifo) {
    EXPECT_EQ(kind_of("fifo"), kKindOther);
    EXPECT_EQ(dos().open("FIFO", kAccessRead).error, kDosAccessDenied);
    EXPECT_EQ(dos().open("FIFO", kAccessWrite).error, kDosAccessDenied);
    EXPECT_EQ(dos().create("FIFO", 0).error, kDosAccessDenied);
  }
  if (dangling) {
    EXPECT_EQ(kind_of("LINK"), kKindDangling);
    EXPECT_EQ(dos().open("LINK", kAccessRead).error, kDosFileNotFound);
    EXPECT_EQ(dos().create("LINK", 0).error, kDosAccessDenied);
    DosResult src = dos().open("DATA", kAccessRead);
    ASSERT_FALSE(src.failed());
    EXPECT_EQ(dos().create_copy("LINK", src.value).error, kDosAccessDenied);
    dos().close(src.value);
    EXPECT_EQ(m_->bytes("GONE"), std::nullopt);
  }
}

// 42h from each origin; the position is where reads go on from.
TEST_P(Contract, SeekMovesThePosition) {
  m_->file("DATA", "0123456789");
  uint16_t h = open("DATA", kAccessRead);
  uint64_t at = 99;
  EXPECT_FALSE(dos().seek(h, kSeekEnd, 0, &at).failed());
  EXPECT_EQ(at, 10u);
  EXPECT_FALSE(dos().seek(h, kSeekStart, 3, &at).failed());
  EXPECT_EQ(at, 3u);
  EXPECT_EQ(get(h, 2), "34");
  EXPECT_FALSE(dos().seek(h, kSeekCurrent, -1, &at).failed());
  EXPECT_EQ(at, 4u);
  EXPECT_EQ(get(h, 1), "4");
  EXPECT_FALSE(dos().close(h).failed());
  EXPECT_EQ(dos().seek(h, kSeekEnd, 0, &at).error, kDosInvalidHandle);
}

TEST_P(Contract, CreatedNamesAreSpeltAsGiven) {
  m_->file("DATA.TXT", "old");
  m_->folder("Sub");
  for (const char* path : {"New.Txt", "sub\\Made.txt", "data.txt"}) {
    DosResult r = dos().create(path, 0);
    ASSERT_FALSE(r.failed()) << path;
    EXPECT_EQ(put(r.value, path), std::to_string(std::string(path).size()));
    dos().close(r.value);
  }
  // An existing file is reached whatever the case and keeps its name.
  EXPECT_EQ(m_->names(""), (std::vector<std::string>{"DATA.TXT", "New.Txt", "Sub"}));
  EXPECT_EQ(m_->names("Sub"), (std::vector<std::string>{"Made.txt"}));
  EXPECT_EQ(m_->bytes("DATA.TXT"), "data.txt");
  EXPECT_EQ(m_->bytes("Sub/Made.txt"), "sub\\Made.txt");
}

// Every entry by its spelling (a host may list short aliases besides).
TEST_P(Contract, FolderNamesAsSpelt) {
  m_->file("DATA.TXT", "1");
  m_->file("Data.Dat", "2");
  m_->folder("Sub");
  m_->file("Sub/IN.TXT", "3");
  auto has_all = [](std::vector<std::string> names, std::vector<std::string> want) {
    std::sort(names.begin(), names.end());
    return std::includes(names.begin(), names.end(), want.begin(), want.end());
  };
  std::vector<std::string> names;
  for (const char* folder : {"C:.", "."}) {
    ASSERT_FALSE(dos().folder_names(folder, &names).failed()) << folder;
    EXPECT_TRUE(has_all(names, {"DATA.TXT", "Data.Dat", "Sub"})) << folder;
    EXPECT_EQ(std::count(names.begin(), names.end(), "IN.TXT"), 0) << folder;
  }
  ASSERT_FALSE(dos().folder_names("sub", &names).failed());
  EXPECT_TRUE(has_all(names, {"IN.TXT"}));
  EXPECT_EQ(dos().folder_names("NONE", &names).error, kDosPathNotFound);
}

TEST_P(Contract, CommandTailKeepsAtMost126Characters) {
  struct Case {
    std::string args;
    std::string tail;
  } cases[] = {
      {"", "\r"},
      {"data.txt", "data.txt\r"},
      // A Windows command line is one string: its tail is the arguments as
      // the C runtime splits it, joined by single blanks.
      {" A B ", GetParam().name == std::string("Win32") ? "A B\r" : " A B \r"},
      {std::string(126, 'x'), std::string(126, 'x') + "\r"},
      {std::string(127, 'x'), std::string(126, 'x') + "\r"},
      {std::string(300, 'x'), std::string(126, 'x') + "\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_->tail_for(c.args), c.tail) << c.args.size() << " characters";
  }
}

TEST_P(Contract, DeviceInformation) {
  m_->file("DATA.TXT", "abc");
  m_->folder("Sub");
  const uint16_t disk = 0x0002;  // a file on drive C:
  const uint16_t nul = kDevCharacter | kDevNul;
  struct Case {
    const char* path;
    int access;  // -1: made by create
    uint16_t info;
  } cases[] = {
      {"DATA.TXT", 0, disk}, {"DATA.TXT", 1, disk}, {"DATA.TXT", 2, disk}, {"NEW.TXT", -1, disk},
      {"NUL", 0, nul},       {"Sub\\nul", 1, nul},  {"nul", -1, nul},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " access " + std::to_string(c.access));
    DosResult r =
        c.access < 0 ? dos().create(c.path, 0) : dos().open(c.path, static_cast<uint8_t>(c.access));
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(dos().get_device_info(r.value).value, c.info);
    // Raw mode, as the text files ask for it: a device takes it, a file refuses.
    uint16_t raw = (c.info | kDevRaw) & 0x00FF;
    DosResult set = dos().set_device_info(r.value, raw);
    if (c.info & kDevCharacter) {
      EXPECT_FALSE(set.failed());
      EXPECT_EQ(dos().get_device_info(r.value).value, raw);
    } else {
      EXPECT_EQ(set.error, kDosInvalidFunction);
      EXPECT_EQ(dos().get_device_info(r.value).value, c.info);
    }
    dos().close(r.value);
  }
}

// DOS tells a missing file (2) from a missing folder (3); a name with no
// last component, or with a folder's own entry as its last, names no file.
TEST_P(Contract, MissingFilesAndFolders) {
  m_->file("FILE", "x");
  m_->folder("Sub");
  enum Call { kOpenRead, kOpenWrite, kCreate, kExec };
  struct Case {
    Call call;
    const char* path;
    uint16_t error;
  } cases[] = {
      {kOpenRead, "MISSING.TXT", kDosFileNotFound},
      {kOpenWrite, "MISSING.TXT", kDosFileNotFound},
      {kOpenRead, "NODIR\\X.TXT", kDosPathNotFound},
      {kOpenWrite, "NODIR\\X.TXT", kDosPathNotFound},
      {kOpenRead, "FILE\\X.TXT", kDosPathNotFound},
      {kOpenRead, "D:\\X.TXT", kDosPathNotFound},
      {kOpenRead, "Sub", kDosAccessDenied},
      {kOpenRead, "Sub\\", kDosPathNotFound},
      {kOpenWrite, "Sub\\.", kDosPathNotFound},
      {kCreate, "NODIR\\X.TXT", kDosPathNotFound},
      {kCreate, "FILE\\X.TXT", kDosPathNotFound},
      {kCreate, "Sub", kDosAccessDenied},
      {kCreate, "Sub\\", kDosPathNotFound},
      {kOpenRead, "Sub\\..", kDosPathNotFound},
      {kOpenWrite, "Sub\\..", kDosPathNotFound},
      {kCreate, "Sub\\..", kDosPathNotFound},
      {kCreate, "Sub\\.", kDosPathNotFound},
      {kOpenRead, "C:", kDosPathNotFound},
      {kExec, "NOPROG", kDosFileNotFound},
      {kExec, "NODIR\\PROG", kDosPathNotFound},
      {kExec, "Sub", kDosAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " call " + std::to_string(c.call));
    DosResult r = c.call == kOpenRead    ? dos().open(c.path, kAccessRead)
                  : c.call == kOpenWrite ? dos().open(c.path, kAccessWrite)
                  : c.call == kCreate    ? dos().create(c.path, 0)
                                         : dos().exec(c.path, "/C");
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(dos().extended_error(), c.error);
  }
  EXPECT_EQ(m_->names(""), (std::vector<std::string>{"FILE", "Sub"}));
}

TEST_P(Contract, ClosedHandlesAreInvalid) {
  m_->file("DATA.TXT", "abc");
  uint16_t h = open("DATA.TXT", kAccessWrite);
  ASSERT_FALSE(dos().close(h).failed());
  uint8_t byte = 'x';
  EXPECT_EQ(dos().read(h, &byte, 1).error, kDosInvalidHandle);
  EXPECT_EQ(dos().write(h, &byte, 1).error, kDosInvalidHandle);
  EXPECT_EQ(dos().get_device_info(h).error, kDosInvalidHandle);
  EXPECT_EQ(dos().commit(h).error, kDosInvalidHandle);
  EXPECT_EQ(dos().close(h).error, kDosInvalidHandle);
  EXPECT_EQ(dos().extended_error(), kDosInvalidHandle);
  FileId id;
  EXPECT_FALSE(dos().handle_identity(h, &id));
}

// What commit answers success for is in the file, before any close.
TEST_P(Contract, CommitPutsTheBytesInTheFile) {
  m_->file("DATA.TXT", "old data");
  uint16_t w = open("data.txt", kAccessWrite);
  EXPECT_EQ(put(w, "NEW"), "3");
  EXPECT_FALSE(dos().commit(w).failed());
  EXPECT_EQ(m_->bytes("DATA.TXT"), "NEW data");
  EXPECT_EQ(put(w, ""), "0");  // cuts the file here
  EXPECT_FALSE(dos().commit(w).failed());
  EXPECT_EQ(m_->bytes("DATA.TXT"), "NEW");

  DosResult c = dos().create("Made.Txt", 0);
  ASSERT_FALSE(c.failed());
  EXPECT_EQ(put(c.value, "made"), "4");
  EXPECT_FALSE(dos().commit(c.value).failed());
  EXPECT_EQ(m_->bytes("Made.Txt"), "made");

  uint16_t r = open("DATA.TXT", kAccessRead);
  uint16_t n = open("NUL", kAccessWrite);
  EXPECT_FALSE(dos().commit(r).failed());
  EXPECT_FALSE(dos().commit(n).failed());
  for (uint16_t h : {w, c.value, r, n}) EXPECT_FALSE(dos().close(h).failed());
}

// The host's copy of the rest of a file: served or refused with 1, the
// positions are where reads and writes go on from, so a copy finished by
// them holds the same bytes either way. A device is no file to copy.
TEST_P(Contract, CopyRestLeavesThePositionsToGoOnFrom) {
  m_->file("FROM.TXT", "0123456789");
  uint16_t from = open("FROM.TXT", kAccessRead);
  EXPECT_EQ(get(from, 3), "012");
  DosResult to = dos().create("TO.TXT", 0);
  ASSERT_FALSE(to.failed());
  EXPECT_EQ(put(to.value, "ab"), "2");
  DosResult r = dos().copy_rest(from, to.value);
  EXPECT_TRUE(!r.failed() || r.error == kDosInvalidFunction) << "error " << r.error;
  std::string rest = get(from);
  if (!r.failed()) {
    EXPECT_EQ(rest, "");  // all of it went
  }
  EXPECT_EQ(put(to.value, rest), std::to_string(rest.size()));
  EXPECT_FALSE(dos().close(to.value).failed());
  EXPECT_EQ(m_->bytes("TO.TXT"), "ab3456789");

  uint16_t nul = open("NUL", kAccessWrite);
  EXPECT_EQ(dos().copy_rest(from, nul).error, kDosInvalidFunction);
  for (uint16_t h : {from, nul}) EXPECT_FALSE(dos().close(h).failed());
}

// Reads and writes in place move the same bytes as the plain calls, from
// wherever the machine lends them: blocks made in the lent room, a commit
// and a plain write between them, and reads that go on across the end of
// what the machine read ahead, mixed with plain reads.
TEST_P(Contract, InPlaceCallsMoveTheSameBytes) {
  constexpr uint16_t kBlock = 512;
  std::string want;
  for (size_t i = 0; i < 300 * 1000; ++i) want.push_back(static_cast<char>(i * 7 % 251));
  m_->file("BLOCKS.DAT", "");
  DosResult c{open("BLOCKS.DAT", kAccessWrite), kDosOk};
  std::vector<uint8_t> own(kBlock);
  uint8_t* room = own.data();
  size_t at = 0;
  for (int n = 0; at < want.size(); ++n) {
    uint16_t count = static_cast<uint16_t>(std::min<size_t>(kBlock, want.size() - at));
    std::memcpy(room, want.data() + at, count);
    if (n == 300) {
      EXPECT_EQ(put(c.value, std::string(want, at, count)), std::to_string(count));
      room = own.data();  // the lent room ends with that write
    } else {
      uint8_t* next = own.data();
      DosResult r = dos().write_in_place(c.value, room, count, &next);
      ASSERT_FALSE(r.failed()) << "error " << r.error;
      ASSERT_EQ(r.value, count);
      room = next;
    }
    if (n == 200) {
      EXPECT_FALSE(dos().commit(c.value).failed());
    }
    at += count;
  }
  EXPECT_FALSE(dos().close(c.value).failed());
  EXPECT_EQ(m_->bytes("BLOCKS.DAT"), want);

  uint16_t h = open("BLOCKS.DAT", kAccessRead);
  std::string got;
  const uint8_t* bytes = nullptr;
  DosResult r = dos().read_in_place(h, own.data(), 100, &bytes);
  ASSERT_FALSE(r.failed());
  got.append(reinterpret_cast<const char*>(bytes), r.value);
  for (int n = 0;; ++n) {
    if (n % 97 == 5) {
      got += get(h, 10);
      continue;
    }
    r = dos().read_in_place(h, own.data(), kBlock, &bytes);
    ASSERT_FALSE(r.failed()) << "error " << r.error;
    if (r.value == 0) break;
    got.append(reinterpret_cast<const char*>(bytes), r.value);
  }
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
  EXPECT_FALSE(dos().close(h).failed());
}

// Links are one file; a device is no file, so it has no identity to
// compare (any number of handles may be open on it).
TEST_P(Contract, FileIdentity) {
  m_->file("TARGET", "x");
  m_->file("OTHER", "x");
  ASSERT_TRUE(m_->link("HARD", "TARGET", false));
  // Windows makes symbolic links only for a user with the right to, and
  // Wine not at all: there the case is left to the hosts that can hold it.
  bool soft = m_->link("SOFT", "TARGET", true);
  if (!soft) {
    EXPECT_EQ(GetParam().name, std::string("Win32")) << "no symbolic link made";
  }
  uint16_t h = open("target", kAccessRead);
  uint16_t h2 = open("TARGET", kAccessWrite);
  FileId of_handle, of_second, of_path, of_hard, of_soft, of_other;
  ASSERT_TRUE(dos().handle_identity(h, &of_handle));
  ASSERT_TRUE(dos().handle_identity(h2, &of_second));
  ASSERT_TRUE(dos().path_identity("Target", &of_path));
  ASSERT_TRUE(dos().path_identity("hard", &of_hard));
  if (soft) {
    ASSERT_TRUE(dos().path_identity("SOFT", &of_soft));
  }
  ASSERT_TRUE(dos().path_identity("OTHER", &of_other));
  EXPECT_EQ(of_handle, of_second);
  EXPECT_EQ(of_handle, of_path);
  EXPECT_EQ(of_handle, of_hard);
  if (soft) {
    EXPECT_EQ(of_handle, of_soft);
  }
  EXPECT_NE(of_handle, of_other);

  FileId none;
  EXPECT_FALSE(dos().path_identity("MISSING", &none));
  EXPECT_FALSE(dos().path_identity("NODIR\\X", &none));
  EXPECT_FALSE(dos().path_identity("NUL", &none));
  uint16_t n = open("nul", kAccessRead);
  EXPECT_FALSE(dos().handle_identity(n, &none));
  for (uint16_t x : {h, h2, n}) dos().close(x);
}

// A lock belongs to its handle: opening and closing the file through other
// handles leaves it in place, and only its own close ends it.
TEST_P(Contract, LockHoldsUntilItsOwnHandleCloses) {
  m_->file("DATA", "x");
  ASSERT_TRUE(m_->link("HARD", "DATA", false));
  uint16_t first = open("DATA", kAccessRead);
  EXPECT_FALSE(dos().lock(first, 0x7FFFFFFF, 1).failed());
  uint16_t other = open("hard", kAccessRead);
  EXPECT_EQ(dos().lock(other, 0x7FFFFFFF, 1).error, kDosLockViolation);
  EXPECT_EQ(dos().extended_error(), kExtLockViolation);
  dos().close(other);
  uint16_t again = open("DATA", kAccessWrite);
  EXPECT_EQ(dos().lock(again, 0x7FFFFFFF, 1).error, kDosLockViolation);
  dos().close(first);
  EXPECT_FALSE(dos().lock(again, 0x7FFFFFFF, 1).failed());
  dos().close(again);
  EXPECT_EQ(dos().lock(again, 0x7FFFFFFF, 1).error, kDosInvalidHandle);
}

// The host locks whole files only, so a lock covers its file whatever the
// region; only files take locks.
TEST_P(Contract, LockCoversTheWholeFile) {
  m_->file("DATA", "0123456789");
  m_->file("OTHER", "x");
  uint16_t held = open("DATA", kAccessRead);
  ASSERT_FALSE(dos().lock(held, 0, 10).failed());
  struct Case {
    const char* path;  // nullptr: the handle that holds the lock
    uint32_t offset;
    uint32_t length;
    uint16_t error;
  } cases[] = {
      {"DATA", 0, 10, kDosLockViolation},   // the same region
      {"DATA", 20, 10, kDosLockViolation},  // another region
      {"data", 0, 0, kDosLockViolation},    // no bytes at all
      {nullptr, 20, 10, kDosOk},            // its own handle again
      {"OTHER", 0, 10, kDosOk},             // another file
      {"NUL", 0, 10, kDosInvalidFunction},  // a device
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path ? c.path : "held") + " " + std::to_string(c.offset));
    uint16_t h = c.path ? open(c.path, kAccessRead) : held;
    EXPECT_EQ(dos().lock(h, c.offset, c.length).error, c.error);
    if (c.path) dos().close(h);
  }
  // It keeps other locks out; reads and writes of every byte pass.
  uint16_t reader = open("data", kAccessRead);
  EXPECT_EQ(get(reader), "0123456789");
  uint16_t writer = open("DATA", kAccessWrite);
  EXPECT_EQ(put(writer, "abcdefghijk"), "11");
  for (uint16_t h : {reader, writer, held}) dos().close(h);
  EXPECT_EQ(m_->bytes("DATA"), "abcdefghijk");
}

// 5Bh makes a new file or nothing: whatever holds the name (a file, a
// folder, a link, live or dangling) answers 80 and is left as it was.
TEST_P(Contract, CreateNewNeverOpensWhatIsThere) {
  m_->file("DATA", "old");
  m_->folder("SUB");
  bool soft = m_->link("SOFT", "DATA", true);
  bool dangling = m_->link("GONE", "NOWHERE", true);
  DosResult made = dos().create_new("NEW", 0);
  ASSERT_FALSE(made.failed());
  EXPECT_EQ(put(made.value, "new"), "3");
  dos().close(made.value);
  EXPECT_EQ(m_->bytes("NEW"), "new");
  std::vector<std::string> taken = {"NEW", "data", "SUB"};
  if (soft) taken.push_back("SOFT");
  if (dangling) taken.push_back("GONE");
  for (const std::string& name : taken) {
    EXPECT_EQ(dos().create_new(name, 0).error, kDosFileExists) << name;
  }
  EXPECT_EQ(m_->bytes("DATA"), "old");
  EXPECT_EQ(dos().create_new("NODIR\\X", 0).error, kDosPathNotFound);
}

// 41h takes the entry by any spelling; a missing one is 2, a missing
// folder 3.
TEST_P(Contract, RemoveTakesTheEntry) {
  m_->file("DATA", "x");
  EXPECT_FALSE(dos().remove("data").failed());
  EXPECT_EQ(m_->names(""), std::vector<std::string>{});
  EXPECT_EQ(dos().remove("DATA").error, kDosFileNotFound);
  EXPECT_EQ(dos().remove("NODIR\\X").error, kDosPathNotFound);
}

// A held folder is one that is there; the calls on names in it, and its
// names as listed, go on as before it was held, the program's own changes
// included.
TEST_P(Contract, HeldFolderAnswersAsBefore) {
  m_->folder("Sub");
  m_->file("Sub/Data.Txt", "x");
  m_->file("FILE", "x");
  EXPECT_EQ(dos().hold_folder("NODIR").error, kDosPathNotFound);
  EXPECT_EQ(dos().hold_folder("FILE").error, kDosPathNotFound);
  ASSERT_FALSE(dos().hold_folder("SUB").failed());
  ASSERT_FALSE(dos().hold_folder("sub").failed());  // the same folder, held once
  DosResult made = dos().create_new("SUB\\NEW.VTJ", 0);
  ASSERT_FALSE(made.failed());
  dos().close(made.value);
  ASSERT_FALSE(dos().remove("SUB\\DATA.TXT").failed());
  std::vector<std::string> names;
  ASSERT_FALSE(dos().folder_names("SUB", &names).failed());
  EXPECT_EQ(names, std::vector<std::string>{"NEW.VTJ"});
  EXPECT_EQ(m_->names("Sub"), std::vector<std::string>{"NEW.VTJ"});
  FileFacts facts;
  EXPECT_EQ(dos().name_facts("SUB\\DATA.TXT", &facts).error, kDosFileNotFound);
}

// 43h: the read-only attribute comes and goes (an administrator's opens
// for writing pass it on some hosts, so those are not asked here).
TEST_P(Contract, ReadOnlyAttributeComesAndGoes) {
  m_->file("DATA", "x");
  ASSERT_FALSE(dos().set_attributes("DATA", 0x01).failed());
  FileFacts facts;
  ASSERT_FALSE(dos().name_facts("DATA", &facts).failed());
  EXPECT_TRUE(facts.read_only);
  ASSERT_FALSE(dos().set_attributes("data", 0).failed());
  ASSERT_FALSE(dos().name_facts("DATA", &facts).failed());
  EXPECT_FALSE(facts.read_only);
  uint16_t h = open("DATA", kAccessReadWrite);
  dos().close(h);
  EXPECT_EQ(dos().set_attributes("MISSING", 0).error, kDosFileNotFound);
}

// What a name holds, asked without following a link, and what a handle
// holds: the kind, the links, the identity and the length.
TEST_P(Contract, FactsOfNamesAndHandles) {
  m_->file("DATA", "12345");
  m_->folder("SUB");
  ASSERT_TRUE(m_->link("HARD", "DATA", false));
  m_->file("ALONE", "x");
  bool soft = m_->link("SOFT", "ALONE", true);
  bool dangling = m_->link("GONE", "NOWHERE", true);
  FileFacts data, hard, alone, sub, nul;
  ASSERT_FALSE(dos().name_facts("data", &data).failed());
  ASSERT_FALSE(dos().name_facts("HARD", &hard).failed());
  ASSERT_FALSE(dos().name_facts("ALONE", &alone).failed());
  ASSERT_FALSE(dos().name_facts("SUB", &sub).failed());
  ASSERT_FALSE(dos().name_facts("NUL", &nul).failed());
  EXPECT_EQ(data.kind, kKindFile);
  EXPECT_FALSE(data.link);
  EXPECT_EQ(data.links, 2u);
  EXPECT_EQ(data.id, hard.id);
  EXPECT_EQ(data.length, 5u);
  EXPECT_EQ(alone.links, 1u);
  EXPECT_NE(alone.id, data.id);
  EXPECT_EQ(sub.kind, kKindFolder);
  EXPECT_EQ(nul.kind, kKindDevice);
  EXPECT_TRUE(nul.dos_device);
  EXPECT_FALSE(data.dos_device);
  if (soft) {
    FileFacts link;
    ASSERT_FALSE(dos().name_facts("SOFT", &link).failed());
    EXPECT_TRUE(link.link);
    EXPECT_EQ(link.kind, kKindFile);
    EXPECT_EQ(link.id, alone.id);
  }
  if (dangling) {
    FileFacts gone;
    ASSERT_FALSE(dos().name_facts("GONE", &gone).failed());
    EXPECT_TRUE(gone.link);
    EXPECT_EQ(gone.kind, kKindDangling);
  }
  FileFacts none;
  EXPECT_EQ(dos().name_facts("MISSING", &none).error, kDosFileNotFound);
  EXPECT_EQ(dos().name_facts("NODIR\\X", &none).error, kDosPathNotFound);

  uint16_t h = open("DATA", kAccessReadWrite);
  FileFacts held;
  ASSERT_FALSE(dos().handle_facts(h, &held).failed());
  EXPECT_EQ(held.id, data.id);
  EXPECT_EQ(held.length, 5u);
  EXPECT_EQ(put(h, "1234567"), "7");
  ASSERT_FALSE(dos().commit(h).failed());
  ASSERT_FALSE(dos().handle_facts(h, &held).failed());
  EXPECT_EQ(held.length, 7u);
  dos().close(h);
  EXPECT_EQ(dos().handle_facts(h, &held).error, kDosInvalidHandle);
}

// A test runs with its own user's rights, on every machine.
TEST_P(Contract, RightsAreTheUsersOwn) {
  EXPECT_FALSE(dos().borrowed_rights());
}

INSTANTIATE_TEST_SUITE_P(BothMachines, Contract, both_machines(), side_name);

}  // namespace
}  // namespace vt::contract
