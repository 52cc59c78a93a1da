/*
 * Hashes a byte stream in 32-byte stripes, one 8-byte word to each of four lanes, and folds the
 * lanes into 64 bits on request. Bytes short of a stripe wait in the held buffer, so stripes start
 * at the same stream offsets however the input is cut. Reading the value changes no state, so
 * adding can go on afterwards.
 */
#include "base/checksum.h"

#include <algorithm>
#include <cstring>

namespace vt {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ULL;

uint64_t rotl(uint64_t x, int r) {
  return (x << r) | (x >> (64 - r));
}

uint64_t word_at(const uint8_t* p) {
  uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = w << 8 | p[i];  // little-endian on every host
  return w;
}

uint64_t round(uint64_t lane, uint64_t word) {
  return rotl(lane + word * kPrime2, 31) * kPrime1;
}

}  // namespace

Checksum::Checksum() : lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void Checksum::stripe(const uint8_t* bytes) {
  for (size_t i = 0; i < 4; ++i) lanes_[i] = round(lanes_[i], word_at(bytes + 8 * i));
}

void Checksum::add(const uint8_t* bytes, size_t count) {
  length_ += count;
  // With 20 bytes held and 50 added, 12 complete the held stripe, the next 32 are taken straight
  // from the input and the last 6 are held.
  if (held_count_ > 0) {
    size_t take = std::min(count, held_.size() - held_count_);
    std::memcpy(held_.data() + held_count_, bytes, take);
    held_count_ += take;
    bytes += take;
    count -= take;
    if (held_count_ < held_.size()) return;
    stripe(held_.data());
    held_count_ = 0;
  }
  for (; count >= held_.size(); bytes += held_.size(), count -= held_.size()) stripe(bytes);
  std::memcpy(held_.data(), bytes, count);
  held_count_ = count;
}

uint64_t Checksum::value() const {
  uint64_t h = rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) + rotl(lanes_[3], 18);
  h ^= length_ * kPrime3;
  for (size_t i = 0; i < held_count_; ++i) h = rotl(h ^ (held_[i] * kPrime3), 11) * kPrime1;
  // The last bits of every word reach every bit of the value.
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

}  // namespace vt
