// The conversion loop: each line of the backup (file 1) that is not blank,
// less its leading and trailing blanks, written into the input (file 2) as
// a list line and counted on the console. Two forms of the one loop: each
// statement as it is written, and the usual case of each done in place.
#ifndef VORTELAN_CONVERT_CONVERSION_H_
#define VORTELAN_CONVERT_CONVERSION_H_

#include <cstdint>
#include <string_view>

#include "base/string_space.h"
#include "runtime/runtime.h"

namespace vt {

// The variables of the conversion loop.
struct Conversion {
  explicit Conversion(StringSpace& strings) : current(strings), list(strings) {}
  // Counts every line a file can hold; it does not wrap.
  int64_t counter = 0;
  Text current;
  Text list;
};

// The loop, statement by statement: the reference the usual case is held to.
void convert_by_statements(Runtime& rt, Conversion& v);
// The same loop with the usual case of each statement done in place.
void convert_lines(Runtime& rt, Conversion& v);

// A line of the list, printed into the input (file 2).
void write_input_line(Runtime& rt, std::string_view line);

}  // namespace vt

#endif  // VORTELAN_CONVERT_CONVERSION_H_
