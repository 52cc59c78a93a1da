// String space: the one store that holds every text string of a run.
//
// Strings are ordinary byte strings; the space only accounts for them, so
// that a run that holds more than the space allows stops with error 14, and
// a string that would pass 32,767 bytes stops with error 5.
#ifndef VORTELAN_BASE_STRING_SPACE_H_
#define VORTELAN_BASE_STRING_SPACE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vt {

constexpr size_t kMaxTextLength = 32767;
// Room enough that every line within the line limits converts.
constexpr size_t kDefaultStringSpace = 1024 * 1024;

class StringSpace {
 public:
  explicit StringSpace(size_t capacity = kDefaultStringSpace) : capacity_(capacity) {}
  // Takes room for `n` bytes; raises 14 "Out of string space" when it is not there.
  void claim(size_t n) {
    if (n > capacity_ - used_) refuse_claim();
    used_ += n;
  }
  void release(size_t n) {
    // Giving back more than was taken means the bookkeeping is broken.
    if (n > used_) refuse_release();
    used_ -= n;
  }
  // A claim of `n` bytes, then the release of `old`, in one.
  void exchange(size_t old, size_t n) {
    size_t used = used_;
    if (n > capacity_ - used) refuse_claim();
    if (old > used + n) refuse_release();
    used_ = used + n - old;
  }
  // Whether a claim of `n` bytes would be granted now.
  bool holds(size_t n) const { return n <= capacity_ - used_; }
  size_t used() const { return used_; }
  size_t capacity() const { return capacity_; }
  void set_capacity(size_t capacity) { capacity_ = capacity; }

 private:
  [[noreturn]] static void refuse_claim();
  [[noreturn]] static void refuse_release();

  size_t capacity_;
  size_t used_ = 0;
};

// A string variable. Its value lives in string space from assignment until
// the variable is given a new value or goes away.
class Text {
 public:
  explicit Text(StringSpace& space) : space_(&space) {}
  ~Text();
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  // The new value is made before the old one is released, as a new string
  // is. Raises 5 when `value` is longer than 32,767 bytes, 14 when space is short.
  void assign(std::string_view value) {
    // A start of its own value (a trim of trailing blanks, or of none, on
    // every line) keeps its bytes where they are: inline, with no copy.
    if (value.data() == bytes_.get() && value.size() <= size_) {
      space_->claim(value.size());
      space_->release(accounted_);
      size_ = accounted_ = value.size();
      return;
    }
    assign_copy(value);
  }
  // Gives the variable a new value of `n` bytes that is never read: the
  // space is taken and released as `assign` would, but the bytes are not
  // kept (view() is empty until the next assignment). For a value that the
  // caller has in hand and that nothing reads before the variable is
  // assigned again.
  void assign_unread(size_t n) {
    if (n > kMaxTextLength) raise_too_long();
    space_->exchange(accounted_, n);
    accounted_ = n;
    size_ = 0;
  }
  // Assigns the join of two strings: 5 when the join would pass 32,767 bytes.
  void assign_join(std::string_view a, std::string_view b);
  void assign_join(std::string_view a, std::string_view b, std::string_view c);

  std::string_view view() const { return std::string_view(bytes_.get(), size_); }
  // The value's length, kept or not.
  size_t size() const { return accounted_; }
  bool empty() const { return accounted_ == 0; }

 private:
  // Assigns a value that is not a start of its own.
  void assign_copy(std::string_view value);
  // Makes the parts the new value in a new, larger room, after the space
  // was accounted; the parts may view the old value.
  void set(std::string_view a, std::string_view b = {}, std::string_view c = {});
  [[noreturn]] static void raise_too_long();

  StringSpace* space_;
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;       // bytes of the value kept at bytes_
  size_t accounted_ = 0;  // the value's length, held in string space
  size_t room_ = 0;
};

}  // namespace vt

#endif  // VORTELAN_BASE_STRING_SPACE_H_
