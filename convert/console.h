// Console print items: a text, a line end and an integer item, to the
// screen at the cursor or to a redirected standard output.
#ifndef VORTELAN_CONVERT_CONSOLE_H_
#define VORTELAN_CONVERT_CONSOLE_H_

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
  void integer(int64_t value);  // sign position, digits, one blank
  // A print statement of a text, an integer item and a text, with its line
  // end: the bytes of the four items, sent as one write when redirected.
  void counted_line(std::string_view before, int64_t value, std::string_view after);

  // Column of the next item, from 0.
  int column();
  bool redirected() const { return redirected_; }

 private:
  void item(std::string_view bytes);
  void emit(std::string_view bytes);
  void send(std::string_view bytes);  // to the redirected standard output
  // Makes the next counted line from the kept one by stepping its digits,
  // when only the count moved on by one; false when it must be built.
  bool step_counted(std::string_view before, int64_t value, std::string_view after);

  static constexpr size_t kCountedTexts = 200;  // longer texts go item by item
  // The last counted line sent to a redirected standard output.
  struct CountedLine {
    char bytes[kCountedTexts + 32];
    size_t size = 0;  // 0: none kept
    size_t before_at = 0;
    size_t after_at = 0;
    size_t digits_at = 0;
    size_t digits_end = 0;
    size_t before_size = 0;
    size_t after_size = 0;
    int64_t value = 0;
    int column = 0;  // where it started
  };

  Dos& dos_;
  bool redirected_;
  int column_ = 0;  // tracked for redirected output; the screen knows its own
  CountedLine counted_;
};

}  // namespace vt

#endif  // VORTELAN_CONVERT_CONSOLE_H_
