#include "base/string_space.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/byte_copy.h"
#include "base/error.h"

namespace vt {

void StringSpace::refuse_claim() {
  raise_error(kErrOutOfStringSpace);
}

void StringSpace::refuse_release() {
  raise_error(kCodeStringSpaceCorrupt);
}

namespace {

// Whether `part` views the bytes at `begin`.
bool within(std::string_view part, const char* begin, size_t size) {
  auto at = reinterpret_cast<uintptr_t>(part.data());
  auto from = reinterpret_cast<uintptr_t>(begin);
  return begin != nullptr && at >= from && at <= from + size;
}

// A copy of a few bytes, the usual size of a line here, without a call.
inline void copy_bytes(char* to, const char* from, size_t n) {
  copy_few_bytes(to, from, n);
}

inline void put(char* to, std::string_view a, std::string_view b, std::string_view c) {
  copy_bytes(to, a.data(), a.size());
  copy_bytes(to + a.size(), b.data(), b.size());
  copy_bytes(to + a.size() + b.size(), c.data(), c.size());
}

}  // namespace

Text::~Text() {
  if (accounted_ <= space_->used()) space_->release(accounted_);
}

void Text::raise_too_long() {
  raise_error(kErrIllegalFunction);
}

void Text::set(std::string_view a, std::string_view b, std::string_view c) {
  // A new room, filled while the old value is still there to be read.
  constexpr size_t kLeastRoom = 32;
  size_t n = a.size() + b.size() + c.size();
  // Grows by doubling; a join with its own value that fits keeps the size.
  size_t room = n <= room_ ? room_ : std::max({n, 2 * room_, kLeastRoom});
  auto fresh = std::make_unique_for_overwrite<char[]>(room);
  put(fresh.get(), a, b, c);
  bytes_ = std::move(fresh);
  room_ = room;
  size_ = accounted_ = n;
}

void Text::assign_copy(std::string_view value) {
  size_t n = value.size();
  if (n > kMaxTextLength) raise_error(kErrIllegalFunction);
  space_->claim(n);
  space_->release(accounted_);
  char* to = bytes_.get();
  if (n <= room_ && !within(value, to, size_)) {
    copy_bytes(to, value.data(), n);
    size_ = accounted_ = n;
    return;
  }
  if (within(value, to, size_) && value.data() + n <= to + size_) {
    // A part of its own value (a trim): moved down where it is.
    if (value.data() != to) std::memmove(to, value.data(), n);
    size_ = accounted_ = n;
    return;
  }
  set(value);
}

void Text::assign_join(std::string_view a, std::string_view b) {
  assign_join(a, b, {});
}

void Text::assign_join(std::string_view a, std::string_view b, std::string_view c) {
  size_t n = a.size() + b.size() + c.size();
  if (n > kMaxTextLength) raise_error(kErrIllegalFunction);
  space_->claim(n);
  space_->release(accounted_);
  const char* old = bytes_.get();
  if (n <= room_ && !within(a, old, size_) && !within(b, old, size_) && !within(c, old, size_)) {
    put(bytes_.get(), a, b, c);
    size_ = accounted_ = n;
    return;
  }
  set(a, b, c);
}

}  // namespace vt
