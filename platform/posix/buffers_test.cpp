#include "platform/posix/buffers.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/posix/machine.h"
#include "platform/posix/scratch_cwd.h"

namespace vt {
namespace {

std::string noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::unique_ptr<Dos> make_dos() {
  char name[] = "vortelan";
  char* argv[] = {name, nullptr};
  return make_posix_dos(1, argv);
}

// Large contents compare without printing them.
::testing::AssertionResult holds(const std::string& path, const std::string& expected) {
  std::string got = slurp(path);
  if (got == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return ::testing::AssertionFailure()
         << path << " holds " << got.size() << " bytes, " << expected.size()
         << " expected; they differ from byte " << at;
}

const uint8_t* bytes_of(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// A scratch folder as the working directory.
class HostBuffersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.enter(scratch_pattern("vthb")));
    dir_ = scratch_.dir;
  }
  void TearDown() override { ASSERT_TRUE(scratch_.leave()); }

  std::string dir_;
  ScratchCwd scratch_;
};

TEST_F(HostBuffersTest, ReadAheadServesReadsOfAnySizeAsTheFileHoldsThem) {
  std::string data = noise(3 * kHostBlock + 1234, 1);
  spit("data", data);
  int fd = ::open("data", O_RDONLY);
  ASSERT_GE(fd, 0);
  ReadAhead ahead;
  std::string got;
  const size_t sizes[] = {1, 512, 7, 40000, 3, kHostBlock, 511};
  std::vector<uint8_t> buf(kHostBlock);
  for (size_t i = 0;; ++i) {
    ssize_t n = ahead.read(fd, buf.data(), sizes[i % std::size(sizes)]);
    ASSERT_GE(n, 0);
    if (n == 0) break;
    got.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(n));
  }
  EXPECT_TRUE(got == data) << got.size() << " bytes read of " << data.size();

  // A file that grows after its end was read is read on.
  int w = ::open("data", O_WRONLY | O_APPEND);
  ASSERT_EQ(::write(w, "more", 4), 4);
  ::close(w);
  EXPECT_EQ(ahead.read(fd, buf.data(), 512), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), 4), "more");
  ::close(fd);
}

TEST_F(HostBuffersTest, ReadAheadGivesBackWhatWasNotServed) {
  spit("data", noise(100000, 2));
  int fd = ::open("data", O_RDONLY);
  ASSERT_GE(fd, 0);
  ReadAhead ahead;
  uint8_t buf[1000];
  ASSERT_EQ(ahead.read(fd, buf, sizeof buf), 1000);
  EXPECT_GT(::lseek(fd, 0, SEEK_CUR), 1000);  // read ahead
  ahead.give_back(fd);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 1000);
  EXPECT_EQ(ahead.held(), 0u);
  ::close(fd);
}

// Writes through DOS handles opened for writing are held; everything that
// looks at the file through another path finds it as the DOS calls left it.
TEST_F(HostBuffersTest, HeldWritesKeepTheCutOrderAndMeetCommitAndExec) {
  auto dos = make_dos();
  spit("DATA.TXT", std::string(2000, 'o'));
  DosResult h = dos->open("DATA.TXT", kAccessWrite);
  ASSERT_FALSE(h.failed());
  std::string block(512, 'b');
  // The old contents stay until the cut, which comes after the first block.
  EXPECT_EQ(dos->write(h.value, bytes_of(block), 512).value, 512);
  EXPECT_EQ(dos->write(h.value, bytes_of(block), 0).value, 0);
  EXPECT_TRUE(holds("DATA.TXT", block));
  std::string expected = block;
  for (int i = 0; i < 700; ++i) {
    std::string line = "line " + std::to_string(i) + "\r\n";
    ASSERT_EQ(dos->write(h.value, bytes_of(line), uint16_t(line.size())).value, line.size());
    expected += line;
  }
  ASSERT_FALSE(dos->commit(h.value).failed());
  EXPECT_TRUE(holds("DATA.TXT", expected));

  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(dos->write(h.value, bytes_of(block), 512).value, 512);
    expected += block;
  }
  // Another program sees every byte written so far.
  ProgramFolder programs;
  ASSERT_FALSE(programs.dir.empty());
  spit(programs.path("look.sh"), "#!/bin/sh\ncat DATA.TXT > SEEN\n");
  ASSERT_EQ(::chmod(programs.path("look.sh").c_str(), 0755), 0);
  ASSERT_FALSE(dos->exec(programs.path("look.sh"), "/C").failed());
  EXPECT_TRUE(holds("SEEN", expected));

  ASSERT_FALSE(dos->close(h.value).failed());
  EXPECT_TRUE(holds("DATA.TXT", expected));
  // The room reserved past the end went back to the disk.
  struct stat st;
  ASSERT_EQ(::stat("DATA.TXT", &st), 0);
  EXPECT_LT(st.st_blocks * 512, st.st_size + 64 * 1024);
}

// A short file is written as it comes, without room reserved past its end
// for a long one; a longer one is held again once it grows.
TEST_F(HostBuffersTest, AShortFileTakesNoRoomAheadOfItsBytes) {
  auto dos = make_dos();
  spit("DATA.TXT", "");
  DosResult h = dos->open("DATA.TXT", kAccessWrite);
  ASSERT_FALSE(h.failed());
  const std::string lines = "'((1.0 2.0 3.0)\r\n  (4.0 5.0 6.0)\r\n";
  ASSERT_EQ(dos->write(h.value, bytes_of(lines), uint16_t(lines.size())).value, lines.size());
  struct stat st;
  ASSERT_EQ(::stat("DATA.TXT", &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(lines.size()));
  EXPECT_LT(st.st_blocks * 512, 64 * 1024);
  std::string expected = lines;
  const std::string block(512, 'b');
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(dos->write(h.value, bytes_of(block), 512).value, 512);
    expected += block;
  }
  ASSERT_EQ(::stat("DATA.TXT", &st), 0);
  EXPECT_LT(st.st_size, static_cast<off_t>(expected.size()));  // the last blocks are held
  ASSERT_FALSE(dos->close(h.value).failed());
  EXPECT_TRUE(holds("DATA.TXT", expected));
}

// Runs `body` in a child with a private tmpfs of `size` as its working
// directory; the child's exit status, or -1 when no such mount can be made.
int in_small_tmpfs(const char* size, const std::function<int()>& body) {
  std::string dir = scratch_pattern("vtfull");
  if (::mkdtemp(dir.data()) == nullptr) return -1;
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("vtfull", dir.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0 ||
        ::chdir(dir.c_str()) != 0) {
      ::_exit(100);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::rmdir(dir.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 100) return -1;
  return WEXITSTATUS(status);
}

struct FillResult {
  size_t calls = 0;     // writes until the first short or failed one
  uint16_t last = 0;    // its count
  off_t file_size = 0;  // what the file kept
};

// Writes blocks of 500 bytes until one falls short: through DOS handles,
// or straight to the host as the reference.
FillResult fill(bool through_dos) {
  FillResult r;
  std::string block = noise(500, 3);
  auto dos = make_dos();
  uint16_t h = 0;
  int fd = -1;
  if (through_dos) {
    DosResult c = dos->create("FULL", 0);
    dos->close(c.value);
    h = dos->open("FULL", kAccessWrite).value;
  } else {
    fd = ::open("FULL", O_CREAT | O_WRONLY | O_TRUNC, 0644);
  }
  for (;;) {
    ++r.calls;
    uint16_t got;
    if (through_dos) {
      DosResult w = dos->write(h, bytes_of(block), 500);
      got = w.failed() ? 0 : w.value;
    } else {
      ssize_t n = ::write(fd, block.data(), 500);  // ENOSPC once nothing fits
      got = n < 0 ? 0 : static_cast<uint16_t>(n);
    }
    if (got < 500) {
      r.last = got;
      break;
    }
  }
  if (through_dos) {
    dos->close(h);
  } else {
    ::close(fd);
  }
  struct stat st;
  r.file_size = ::stat("FULL", &st) == 0 ? st.st_size : -1;
  return r;
}

// The disk fills while writes are held: the DOS write that falls short is
// the one that would have without holding, and the file keeps what fitted.
TEST_F(HostBuffersTest, AFullDiskIsMetByTheSameWriteAsWithoutHolding) {
  if (in_small_tmpfs("64k", [] { return 0; }) != 0) {
    GTEST_SKIP() << "no private tmpfs can be mounted here (needs root)";
  }
  FillResult direct, held;
  // The results come back through files outside the mount.
  std::string out = dir_ + "/result";
  auto run = [&](bool through_dos) {
    return in_small_tmpfs("1300k", [&, through_dos] {
      FillResult r = fill(through_dos);
      FILE* f = std::fopen(out.c_str(), "w");
      if (f == nullptr) return 1;
      std::fprintf(f, "%zu %u %lld", r.calls, r.last, static_cast<long long>(r.file_size));
      std::fclose(f);
      return 0;
    });
  };
  auto parse = [&](FillResult* r) {
    unsigned last = 0;
    long long size = 0;
    ASSERT_EQ(std::sscanf(slurp(out).c_str(), "%zu %u %lld", &r->calls, &last, &size), 3);
    r->last = static_cast<uint16_t>(last);
    r->file_size = size;
  };
  ASSERT_EQ(run(false), 0);
  parse(&direct);
  ASSERT_EQ(run(true), 0);
  parse(&held);
  EXPECT_GT(direct.calls, 2000u);  // well past the first held blocks
  EXPECT_EQ(held.calls, direct.calls);
  EXPECT_EQ(held.last, direct.last);
  EXPECT_EQ(held.file_size, direct.file_size);
  EXPECT_EQ(static_cast<size_t>(held.file_size), (held.calls - 1) * 500 + held.last);
}

// Standard output redirected to a file for the length of a test body.
class RedirectedStdout {
 public:
  explicit RedirectedStdout(const std::string& path) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~RedirectedStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

TEST_F(HostBuffersTest, HeldConsoleOutputKeepsItsOrderWithDirectOutputAndPrograms) {
  ProgramFolder programs;
  ASSERT_FALSE(programs.dir.empty());
  spit(programs.path("child.sh"), "#!/bin/sh\nprintf child\n");
  ASSERT_EQ(::chmod(programs.path("child.sh").c_str(), 0755), 0);
  std::string out = dir_ + "/out";
  std::string during_hold;
  {
    RedirectedStdout redirect(out);
    auto dos = make_dos();
    dos->write(kStdOut, bytes_of(std::string("one ")), 4);
    during_hold = slurp(out);
    dos->direct_console_output('X');
    dos->write(kStdOut, bytes_of(std::string(" two ")), 5);
    dos->exec(programs.path("child.sh"), "/C");
    dos->write(kStdOut, bytes_of(std::string(" end")), 4);
  }                            // the machine goes before the redirection ends
  EXPECT_EQ(during_hold, "");  // held, not written item by item
  EXPECT_EQ(slurp(out), "one X two child end");
}

TEST_F(HostBuffersTest, HeldConsoleOutputGoesOutAfterATenthOfASecond) {
  std::string out = dir_ + "/out";
  std::string seen;
  {
    RedirectedStdout redirect(out);
    auto dos = make_dos();
    dos->write(kStdOut, bytes_of(std::string("a")), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The clock is looked at every few items; enough of them follow.
    for (int i = 0; i < 200; ++i) dos->write(kStdOut, bytes_of(std::string("b")), 1);
    seen = slurp(out);
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen, "a" + std::string(seen.size() - 1, 'b'));
}

}  // namespace
}  // namespace vt
