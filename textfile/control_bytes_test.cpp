#include "textfile/control_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textfile/output_column.h"

namespace vt {
namespace {

const uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// Every length across the sixteen- and eight-byte blocks and the bytes
// after them, with one control byte at every place among bytes from 20h up
// that share bits with the control bytes (7Fh, 80h, 9Fh, E0h, FFh).
TEST(ControlBytes, FirstControlAtEveryPlace) {
  const std::string text = "\x20\x41\x7F\x80\x9F\xE0\xFF";
  for (size_t n = 0; n <= 40; ++n) {
    std::string plain;
    for (size_t k = 0; k < n; ++k) plain += text[k % text.size()];
    EXPECT_EQ(first_control(bytes(plain), n), n) << n;
    for (size_t at = 0; at < n; ++at) {
      for (char control : {'\x00', '\x0D', '\x1F'}) {
        std::string s = plain;
        s[at] = control;
        if (at + 1 < n) s[n - 1] = '\x01';  // a later one is not the first
        EXPECT_EQ(first_control(bytes(s), n), at) << n << " bytes, at " << at;
      }
    }
  }
}

TEST(ControlBytes, OutputColumn) {
  struct Case {
    std::string text;
    int from;
    int column;
  } cases[] = {
      {"", 5, 5},
      {"abc", 0, 3},
      {"a\tb", 0, 2},  // a control byte other than CR leaves the column
      {"abc\rde", 7, 2},
      {std::string(30, 'x') + "\r" + std::string(20, '\xB0'), 0, 20},
      {std::string(40, '\xFF'), 1, 41},
      {std::string(17, 'y') + "\a", 0, 17},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(advance_output_column(c.from, bytes(c.text), c.text.size()), c.column)
        << c.text.size() << " bytes from column " << c.from;
  }
}

}  // namespace
}  // namespace vt
