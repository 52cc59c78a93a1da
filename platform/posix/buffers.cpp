#include "platform/posix/buffers.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/errors.h"
#include "platform/posix/signals.h"

namespace vt {

namespace {

constexpr int64_t kHeldMs = 100;
// Bytes from the start of a file written before room is reserved for more.
constexpr off_t kWrittenFirst = 8 * 1024;

ssize_t host_read(int fd, uint8_t* dst, size_t count) {
  ssize_t n;
  do n = ::read(fd, dst, count);
  while (n < 0 && try_again(errno));
  return n;
}

int64_t coarse_ms() {
  struct timespec t;
#if defined(CLOCK_MONOTONIC_COARSE)
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
#else
  ::clock_gettime(CLOCK_MONOTONIC, &t);
#endif
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

ssize_t ReadAhead::read(int fd, uint8_t* dst, size_t count) {
  size_t done = 0;
  while (done < count) {
    if (begin_ == end_) {
      if (done == 0 && count >= kHostDirect) return host_read(fd, dst, count);
      if (!buf_) buf_ = std::make_unique_for_overwrite<uint8_t[]>(kHostBlock);
      ssize_t n = host_read(fd, buf_.get(), kHostBlock);
      if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
      if (n == 0) break;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    size_t k = std::min(count - done, end_ - begin_);
    std::memcpy(dst + done, buf_.get() + begin_, k);
    begin_ += k;
    done += k;
  }
  return static_cast<ssize_t>(done);
}

ssize_t ReadAhead::view(int fd, size_t count, const uint8_t** at) {
  if (end_ - begin_ < count) {
    // What is left goes to the front, so that the bytes asked for lie in
    // one piece behind it; the host fills the rest, as read would.
    if (!buf_) buf_ = std::make_unique_for_overwrite<uint8_t[]>(kHostBlock);
    size_t kept = end_ - begin_;
    if (kept > 0 && begin_ > 0) std::memmove(buf_.get(), buf_.get() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    while (end_ < count) {
      ssize_t n = host_read(fd, buf_.get() + end_, kHostBlock - end_);
      if (n < 0) {
        if (end_ == 0) return -1;
        break;
      }
      if (n == 0) break;
      end_ += static_cast<size_t>(n);
    }
  }
  size_t k = std::min(count, end_ - begin_);
  *at = buf_.get() + begin_;
  begin_ += k;
  return static_cast<ssize_t>(k);
}

void ReadAhead::give_back(int fd) {
  if (begin_ == end_) return;
  ::lseek(fd, -static_cast<off_t>(end_ - begin_), SEEK_CUR);
  begin_ = end_ = 0;
}

uint8_t* WriteGather::room(size_t count) {
  // Before the first reservation the writes go as they come, from anywhere.
  if (!reserved_any_ || !gathering_ || count >= kHostDirect || pending_ + count > kHostBlock) {
    return nullptr;
  }
  if (!buf_) buf_ = std::make_unique_for_overwrite<uint8_t[]>(kHostBlock);
  return buf_.get() + pending_;
}

bool WriteGather::holds(size_t count) const {
  return gathering_ && count < kHostDirect && pending_ + count <= kHostBlock &&
         at_ + static_cast<off_t>(pending_ + count) <= reserved_to_;
}

ssize_t WriteGather::write(int fd, const uint8_t* src, size_t count) {
  if (!holds(count)) {
    if (flush(fd) < 0) return dos_failure(errno).full ? 0 : -1;
    if (count >= kHostDirect || !gathering_) return direct(fd, src, count);
    // The first bytes of a file go as they come: a short file's few writes
    // cost less than a reservation and its release at close.
    if (!reserved_any_ && at_ + static_cast<off_t>(count) <= kWrittenFirst) {
      return direct(fd, src, count);
    }
    if (!holds(count) && !reserve(fd)) {
      // From here on every write is the host's, short count and all.
      gathering_ = false;
      return direct(fd, src, count);
    }
  }
  if (!buf_) buf_ = std::make_unique_for_overwrite<uint8_t[]>(kHostBlock);
  // Bytes made in the room are where they belong; room lent before a
  // flush lies further on in the buffer.
  if (src != buf_.get() + pending_) std::memmove(buf_.get() + pending_, src, count);
  pending_ += count;
  return static_cast<ssize_t>(count);
}

int WriteGather::flush(int fd) {
  size_t done = 0;
  int err = 0;
  while (done < pending_) {
    ssize_t n = ::write(fd, buf_.get() + done, pending_ - done);
    if (n < 0 && try_again(errno)) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  at_ += static_cast<off_t>(done);
  behind_.wrote(fd, done);
  if (done == pending_) {
    pending_ = 0;
    return 0;
  }
  gathering_ = false;
  if (dos_failure(err).full) {
    // Only a file system that breaks its reservation gets here: the file
    // keeps what fitted, and the rest cannot follow it in order.
    pending_ = 0;
  } else {
    // Kept, so that a retry sends them first.
    std::memmove(buf_.get(), buf_.get() + done, pending_ - done);
    pending_ -= done;
  }
  errno = err;
  return -1;
}

// Room for the next blocks from the host position: within a file-size
// limit, and on a file system that reserves it without changing the size.
// Several blocks at a time, so that a long file asks seldom.
bool WriteGather::reserve(int fd) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  constexpr off_t kReserve = 16 * static_cast<off_t>(kHostBlock);
  off_t want = at_ + kReserve;
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  if (limit.rlim_cur != RLIM_INFINITY && static_cast<rlim_t>(want) > limit.rlim_cur) return false;
  int r;
  do r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, at_, kReserve);
  while (r < 0 && errno == EINTR);
  if (r != 0) return false;
  reserved_to_ = want;
  reserved_any_ = true;
  return true;
#else
  (void)fd;
  return false;
#endif
}

ssize_t WriteGather::direct(int fd, const uint8_t* src, size_t count) {
  ssize_t n = host_write(fd, src, count);
  if (n > 0) {
    at_ += n;
    behind_.wrote(fd, static_cast<size_t>(n));
  }
  return n;
}

ssize_t host_write(int fd, const uint8_t* src, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, src + done, count - done);
    if (n < 0) {
      if (try_again(errno)) continue;
      // Given way to a termination request: no full disk to report.
      if (errno == EINTR) return -1;
      // A full disk, or a failure after part of the bytes went: a short
      // count, which DOS's callers take as a full disk.
      if (dos_failure(errno).full || done > 0) break;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

void WriteGather::cut() {
  reserved_to_ = std::min(reserved_to_, at_);
}

void WriteGather::release(int fd) {
  if (!reserved_any_) return;
  reserved_any_ = false;
  // Cutting a file at its own size gives back the blocks reserved past it.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && reserved_to_ > st.st_size) {
    while (::ftruncate(fd, st.st_size) < 0 && errno == EINTR) {
    }
  }
  reserved_to_ = 0;
}

void WriteBehind::wrote(int fd, size_t count) {
  end_ += static_cast<off_t>(count);
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  constexpr off_t kStride = 1024 * 1024;
  if (end_ - started_ < kStride) return;
  // Only asks for the writes to begin; a failure shows at the commit.
  ::sync_file_range(fd, started_, end_ - started_, SYNC_FILE_RANGE_WRITE);
  started_ = end_;
#else
  (void)fd;
#endif
}

void HeldOutput::start() {
  since_ms_ = coarse_ms();
  adds_ = 0;
}

bool HeldOutput::held_long() const {
  return coarse_ms() - since_ms_ >= kHeldMs;
}

void HeldOutput::send(int fd) {
  const uint8_t* p = bytes_.get();
  size_t left = used_;
  while (left > 0) {
    // Asked to end, the run does not wait for a reader: what the output
    // cannot take now is dropped, and a pipe gets no more than it takes
    // at once.
    size_t chunk = left;
    if (termination_requested()) {
      if (!writable_now(fd)) break;
      chunk = std::min<size_t>(left, PIPE_BUF);
    }
    ssize_t n = ::write(fd, p, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  used_ = 0;
}

}  // namespace vt
