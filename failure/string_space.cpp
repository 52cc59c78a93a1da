/*
 * Counts the bytes that string variables hold against a capacity. A Text claims room for its new
 * value before releasing the old, so a failed claim changes nothing. The bytes themselves live in
 * std::string.
 */
#include "failure/string_space.h"

#include "failure/error.h"

namespace vt {

void StringSpace::claim(size_t n) {
  // Subtracting keeps a huge n from wrapping a sum past the check.
  if (n > capacity_ - used_) raise(kErrOutOfStringSpace);
  used_ += n;
}

void StringSpace::release(size_t n) {
  // Giving back more than was taken means the bookkeeping is broken.
  if (n > used_) raise(kCodeStringSpaceCorrupt);
  used_ -= n;
}

Text::~Text() {
  // The test keeps release from raising inside a destructor.
  if (bytes_.size() <= space_->used()) space_->release(bytes_.size());
}

void Text::assign(std::string_view value) {
  if (value.size() > kMaxTextLength) raise(kErrIllegalFunction);
  // Old and new count together here: with capacity 100 and 60 used, 50 new bytes fail even if 30
  // old ones would go.
  space_->claim(value.size());
  space_->release(bytes_.size());
  bytes_.assign(value.data(), value.size());
}

void Text::assign_join(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > kMaxTextLength) raise(kErrIllegalFunction);
  space_->claim(a.size() + b.size());
  space_->release(bytes_.size());
  // `a` or `b` may view this variable's own bytes.
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a).append(b);
  bytes_.swap(joined);
}

void Text::assign_join(std::string_view a, std::string_view b, std::string_view c) {
  if (a.size() + b.size() + c.size() > kMaxTextLength) raise(kErrIllegalFunction);
  space_->claim(a.size() + b.size() + c.size());
  space_->release(bytes_.size());
  // Built aside, as the pieces may view the bytes being replaced.
  std::string joined;
  joined.reserve(a.size() + b.size() + c.size());
  joined.append(a).append(b).append(c);
  bytes_.swap(joined);
}

}  // namespace vt
