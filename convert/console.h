// Console print items: a text, a line end and an integer item, to the
// screen at the cursor or to a redirected standard output.
#ifndef VORTELAN_CONVERT_CONSOLE_H_
#define VORTELAN_CONVERT_CONSOLE_H_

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

  // Column of the next item, from 0.
  int column();
  bool redirected() const { return redirected_; }

 private:
  void item(std::string_view bytes);
  void emit(std::string_view bytes);

  Dos& dos_;
  bool redirected_;
  int column_ = 0;  // tracked for redirected output; the screen knows its own
};

}  // namespace vt

#endif  // VORTELAN_CONVERT_CONSOLE_H_
