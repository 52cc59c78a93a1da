// Console print items: texts, line ends and the counted line (a text, an
// integer item, a text), to the screen at the cursor or to a redirected
// standard output.
#ifndef VORTELAN_RUNTIME_CONSOLE_H_
#define VORTELAN_RUNTIME_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos.h"

namespace vt {

class Console {
 public:
  // `redirected`: standard output is not the console (a console flag).
  Console(Dos& dos, bool redirected);

  void text(std::string_view bytes);       // a text item, no line end
  void line(std::string_view bytes = {});  // a text item, then a line end
  void line_end();
  // A print statement of a text, an integer item (sign position, digits,
  // one blank) and a text, with its line end: the bytes of the four items,
  // sent as one write when redirected.
  void counted_line(std::string_view before, int64_t value, std::string_view after);
  // The same for texts that are literals, the same bytes at the same place
  // on every call (the progress message): after each such line the next
  // one is made ahead, so that its usual case is one write.
  void counted_line_of_literals(std::string_view before, int64_t value, std::string_view after) {
    const CountedLine& c = counted_;
    if (c.size != 0 && value == c.value && column_ == c.column && before.data() == c.before &&
        before.size() == c.before_size && after.data() == c.after && after.size() == c.after_size) {
      send_kept();
      return;
    }
    counted_line(before, value, after);
  }

  // Column of the next item, from 0.
  int column();
  bool redirected() const { return redirected_; }

 private:
  void item(std::string_view bytes);
  void emit(std::string_view bytes);
  void send(std::string_view bytes);  // to the redirected standard output
  // A counted line on the screen as one write, where it fits on the rest of
  // the row; false, having printed nothing, where it does not.
  bool screen_line(std::string_view before, int64_t value, std::string_view after);
  // Whether the kept counted line is the one asked for.
  bool kept_is(std::string_view before, int64_t value, std::string_view after) const;
  // Sends the kept counted line, then makes the next one from it.
  void send_kept() {
    CountedLine& c = counted_;
    // Usually all of it goes in one write.
    DosResult r = dos_.write(kStdOut, reinterpret_cast<const uint8_t*>(c.bytes),
                             static_cast<uint16_t>(c.size));
    if (!r.failed() && r.value != 0 && r.value < c.size) {
      send(std::string_view(c.bytes + r.value, c.size - r.value));
    }
    column_ = 0;
    step_ahead();
  }
  // Makes the kept line the one for the next count by stepping its digits;
  // a count that gets longer, or is negative, is built anew when it comes.
  void step_ahead() {
    CountedLine& c = counted_;
    // A count from 0 up to the largest but one.
    if (static_cast<uint64_t>(c.value) < static_cast<uint64_t>(INT64_MAX)) {
      char& last = c.bytes[c.digits_end - 1];
      if (last != '9') {
        ++last;
        ++c.value;
        return;
      }
      for (size_t k = c.digits_end; k-- > c.digits_at;) {
        if (c.bytes[k] != '9') {
          ++c.bytes[k];
          ++c.value;
          return;
        }
        c.bytes[k] = '0';
      }
    }
    c.size = 0;
  }

  static constexpr size_t kCountedTexts = 200;  // longer texts go item by item
  // The counted line to a redirected standard output that comes after the
  // last one sent: its texts, and its count one more.
  struct CountedLine {
    char bytes[kCountedTexts + 32];
    size_t size = 0;  // 0: none kept
    size_t before_at = 0;
    size_t after_at = 0;
    size_t digits_at = 0;
    size_t digits_end = 0;
    const char* before = nullptr;  // where the texts it was made from lie
    const char* after = nullptr;
    size_t before_size = 0;
    size_t after_size = 0;
    int64_t value = 0;
    int column = 0;  // where it starts
  };

  Dos& dos_;
  bool redirected_;
  int column_ = 0;  // tracked for redirected output; the screen knows its own
  CountedLine counted_;
};

}  // namespace vt

#endif  // VORTELAN_RUNTIME_CONSOLE_H_
