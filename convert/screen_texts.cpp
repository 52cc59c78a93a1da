/*
 * Builds the title box on the first call, from padded text rows between two rules, and returns the
 * same array after that.
 */
#include "convert/screen_texts.h"

#include <string_view>

namespace vt {

namespace {

constexpr int kInnerWidth = 41;
constexpr char kVertical = '\xB3';

// Text must fit in 41 bytes: a longer one wraps the unsigned subtraction to a huge pad count. The
// AutoLISP row is exactly 41 and gets no padding.
std::string framed(std::string_view inner) {
  std::string line(1, kVertical);
  line += inner;
  line.append(kInnerWidth - inner.size(), ' ');
  line += kVertical;
  return line;
}

std::string rule(char left, char right) {
  std::string line(1, left);
  line.append(kInnerWidth, '\xC4');
  line += right;
  return line;
}

// The maker's notice: two lines of our own.
constexpr std::string_view kNotice1 = " (c) 2026 The VORTELAN team";
constexpr std::string_view kNotice2 = " Keeps a .BAK copy of every file";
static_assert(kNotice1.size() <= kInnerWidth && kNotice2.size() <= kInnerWidth);

}  // namespace

// The AutoLISP literal is split because the A after \xAF would be read as another hex digit.
const std::array<std::string, 6>& title_box() {
  static const std::array<std::string, 6> box = {
      rule('\xDA', '\xBF'),
      framed(" V O R T E L A N  v1.0"),
      framed(" ASCII data\xAF"
             "AutoLISP list format utility "),
      framed(kNotice1),
      framed(kNotice2),
      rule('\xC0', '\xD9'),
  };
  return box;
}

}  // namespace vt
