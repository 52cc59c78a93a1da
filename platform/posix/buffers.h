// Host-side buffers under the DOS file calls: one large host read serves
// many small DOS reads, and small DOS writes are gathered into large host
// writes where the room for them is reserved first, so that a full disk is
// still met by the DOS write it would have met.
#ifndef VORTELAN_PLATFORM_POSIX_BUFFERS_H_
#define VORTELAN_PLATFORM_POSIX_BUFFERS_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vt {

// Reads and writes of this size or more go to the host as they are.
constexpr size_t kHostDirect = 32 * 1024;
constexpr size_t kHostBlock = 256 * 1024;

// write(2) until every byte went: a full disk, or a failure after some
// bytes went, answers the short count; -1 with errno when none went.
ssize_t host_write(int fd, const uint8_t* src, size_t count);

// A sequential read-ahead for a file opened for reading.
class ReadAhead {
 public:
  // As read(2) would answer on the file: the bytes asked for unless the
  // file ends first; -1 with errno when the host fails before any byte.
  ssize_t read(int fd, uint8_t* dst, size_t count);
  // As read, leaving the bytes in the read-ahead: `*at` points at them,
  // valid until the next read. For counts below kHostDirect.
  ssize_t view(int fd, size_t count, const uint8_t** at);
  // Bytes that a read serves without asking the host.
  size_t held() const { return end_ - begin_; }
  // Gives the held bytes back to the file, so that the host position is
  // the DOS position again.
  void give_back(int fd);

 private:
  std::unique_ptr<uint8_t[]> buf_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Starts the disk writes of a file written in large blocks (a copy, the
// gathered writes of a file opened for writing) while it is written, so
// that a commit at its end finds little left to wait for.
class WriteBehind {
 public:
  void wrote(int fd, size_t count);

 private:
  off_t end_ = 0;      // bytes written from the start
  off_t started_ = 0;  // disk writes are under way up to here
};

// Write gathering for a regular file opened for writing. A write is held
// only within a stretch of the file whose disk space was reserved first;
// when no reservation can be had (a nearly full disk, a file-size limit, a
// file system without reservations) every write goes to the host at once,
// and the host's short count is the DOS answer as before.
class WriteGather {
 public:
  // As host_write: the count, a short count when the disk is full, or -1
  // with errno. Earlier held bytes that cannot be sent stay held and the
  // write fails with the host's error, so a retry sends them first.
  ssize_t write(int fd, const uint8_t* src, size_t count);
  // Where the next write of `count` bytes is held once gathering is under
  // way: a write from there takes its bytes without a copy. Null otherwise.
  uint8_t* room(size_t count);
  // Whether a write of `count` bytes is held without a host call.
  bool holds(size_t count) const;
  // Sends the held bytes: 0, or -1 with errno. The bytes not sent stay
  // held, except after a full disk, which the reservation rules out.
  int flush(int fd);
  // After a cut of the file at the (flushed) position: reservations past it are gone.
  void cut();
  // Returns reserved room past the end of the file to the disk, at close.
  void release(int fd);
  bool empty() const { return pending_ == 0; }

 private:
  bool reserve(int fd);
  ssize_t direct(int fd, const uint8_t* src, size_t count);

  std::unique_ptr<uint8_t[]> buf_;
  size_t pending_ = 0;
  off_t at_ = 0;           // host position: where the held bytes go
  off_t reserved_to_ = 0;  // disk space is reserved up to here
  bool reserved_any_ = false;
  bool gathering_ = true;  // off for good once a reservation is refused
  WriteBehind behind_;
};

// Output to a redirected standard output, held and sent in large writes.
class HeldOutput {
 public:
  static constexpr size_t kRoom = 256 * 1024;  // more than one DOS write can bring

  // Holds the bytes; false when they do not fit, so that the held ones go first.
  bool add(const uint8_t* src, size_t count) {
    if (count > kRoom - used_) return false;
    if (used_ == 0) start();
    uint8_t* to = bytes_.get() + used_;
    // Usually a message of a line, copied inline as its two ends.
    if (count >= 16 && count <= 32) {
      std::memcpy(to, src, 16);
      std::memcpy(to + count - 16, src + count - 16, 16);
    } else if (count > 32 && count <= 64) {
      std::memcpy(to, src, 32);
      std::memcpy(to + count - 32, src + count - 32, 32);
    } else {
      std::memcpy(to, src, count);
    }
    used_ += count;
    return true;
  }
  // Held for long enough to be sent; looks at the clock now and then only.
  bool due() { return ++adds_ % kClockEvery == 0 && held_long(); }
  // Sends what is held; failures are ignored, as for every write to a
  // redirected standard output.
  void send(int fd);
  bool empty() const { return used_ == 0; }

 private:
  static constexpr unsigned kClockEvery = 64;  // adds between looks at the clock

  void start();
  bool held_long() const;

  std::unique_ptr<uint8_t[]> bytes_ = std::make_unique_for_overwrite<uint8_t[]>(kRoom);
  size_t used_ = 0;
  unsigned adds_ = 0;
  int64_t since_ms_ = 0;  // when the oldest held byte came
};

}  // namespace vt

#endif  // VORTELAN_PLATFORM_POSIX_BUFFERS_H_
