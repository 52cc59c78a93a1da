// The output column of written text: 0 after a CR, one more for every byte
// from 20h up; other control bytes leave it where it is. Files and the
// console both keep it.
#ifndef VORTELAN_TEXTFILE_OUTPUT_COLUMN_H_
#define VORTELAN_TEXTFILE_OUTPUT_COLUMN_H_

#include <cstddef>
#include <cstdint>

#include "textfile/control_bytes.h"

namespace vt {

inline int next_output_column(int column, uint8_t b) {
  return b == 0x0D ? 0 : column + (b >= 0x20);
}

// The bytes before the first control byte each count one.
inline int advance_output_column(int column, const uint8_t* p, size_t n) {
  size_t k = first_control(p, n);
  column += static_cast<int>(k);
  for (; k < n; ++k) column = next_output_column(column, p[k]);
  return column;
}

}  // namespace vt

#endif  // VORTELAN_TEXTFILE_OUTPUT_COLUMN_H_
