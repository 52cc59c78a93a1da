// A checksum of a file's bytes, as a run keeps it of the backup it checked.
#ifndef VORTELAN_BASE_CHECKSUM_H_
#define VORTELAN_BASE_CHECKSUM_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vt {

// A checksum of every byte of a file, fed in pieces of any size as the file
// is read: the same bytes give the same value however they were cut up.
// Four lanes of 8-byte words, multiplied and rotated, so the backup check
// can feed it at the speed it compares.
class Checksum {
 public:
  Checksum();
  void add(const uint8_t* bytes, size_t count);
  void add(std::string_view bytes) {
    add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  uint64_t value() const;
  uint64_t length() const { return length_; }

 private:
  void stripe(const uint8_t* bytes);
  std::array<uint64_t, 4> lanes_;
  std::array<uint8_t, 32> held_{};  // the part of a stripe not yet taken
  size_t held_count_ = 0;
  uint64_t length_ = 0;
};

}  // namespace vt

#endif  // VORTELAN_BASE_CHECKSUM_H_
