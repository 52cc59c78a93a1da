// The key decoder: the first byte sets how the terminal's bytes are read,
// the rest is what the terminal sent. Decoding must take every byte in
// turn, each key from the bytes at the front, whatever the bytes are; and a
// key decided before all its bytes arrived must be the one decided after.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

bool same(const vt::KeyEvent& a, const vt::KeyEvent& b) {
  return a.kind == b.kind && a.used == b.used &&
         (a.kind != vt::KeyEvent::kKey || (a.key.ch == b.key.ch && a.key.scan == b.key.scan));
}

// Bytes arrive in pieces: a decision taken on a shorter piece must not
// change when the rest comes. Escape sequences are short, so a bounded
// look back is enough.
constexpr size_t kLookBack = 40;

// ESC [ row ; col R, with one to five digits in each number, giving `at`.
bool is_report(std::string_view r, vt::Cursor at) {
  if (r.size() < 6 || r.substr(0, 2) != "\x1b[" || r.back() != 'R') return false;
  r = r.substr(2, r.size() - 3);
  const size_t semi = r.find(';');
  if (semi == std::string_view::npos) return false;
  int nums[2];
  const std::string_view parts[2] = {r.substr(0, semi), r.substr(semi + 1)};
  for (int n = 0; n < 2; ++n) {
    if (parts[n].empty() || parts[n].size() > 5) return false;
    nums[n] = 0;
    for (char c : parts[n]) {
      if (c < '0' || c > '9') return false;
      nums[n] = nums[n] * 10 + (c - '0');
    }
  }
  return at.row == std::max(nums[0] - 1, 0) && at.col == std::max(nums[1] - 1, 0);
}

void check_cursor_report(std::string_view input) {
  std::string bytes(input);
  vt::Cursor at{-1, -1};
  if (!vt::take_cursor_report(&bytes, &at)) {
    check(bytes == input, "no report: the bytes are untouched");
    return;
  }
  check(bytes.size() < input.size(), "a report is taken out");
  // The bytes are the input less one report, the bytes around it kept.
  const size_t cut = input.size() - bytes.size();
  bool found = false;
  for (size_t p = 0; p <= bytes.size() && !found; ++p) {
    found = input.substr(0, p) == std::string_view(bytes).substr(0, p) &&
            input.substr(p + cut) == std::string_view(bytes).substr(p) &&
            is_report(input.substr(p, cut), at);
  }
  check(found, "one report is taken out and the place it gives is its own");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  vt::KeyInput in;
  in.utf8 = (bytes[0] & 1) != 0;
  constexpr uint8_t kErase[] = {0x7F, 0x08, 0x15, 0x00};
  in.erase = kErase[(bytes[0] >> 1) & 3];
  const std::string_view input(reinterpret_cast<const char*>(bytes + 1), size - 1);

  std::string_view rest = input;
  size_t steps = 0;
  while (!rest.empty()) {
    vt::KeyEvent e = vt::decode_key(rest, in, false);
    for (size_t k = 1; k < std::min(rest.size(), kLookBack); ++k) {
      const vt::KeyEvent early = vt::decode_key(rest.substr(0, k), in, false);
      check(early.kind == vt::KeyEvent::kNeedMore || same(early, e),
            "a key decided early stays decided");
    }
    if (e.kind == vt::KeyEvent::kNeedMore) {
      check(e.used == 0, "a prefix takes no byte");
      e = vt::decode_key(rest, in, true);
      check(e.kind != vt::KeyEvent::kNeedMore, "once the wait is over the bytes decode");
    }
    check(e.used >= 1 && e.used <= rest.size(), "each key takes bytes from the front");
    if (e.kind == vt::KeyEvent::kKey && static_cast<uint8_t>(rest[0]) >= 0x20 &&
        static_cast<uint8_t>(rest[0]) < 0x7F && rest[0] != static_cast<char>(in.erase)) {
      check(e.used == 1 && e.key.ch == static_cast<uint8_t>(rest[0]),
            "a printable byte is its own character");
    }
    rest.remove_prefix(e.used);
    check(++steps <= input.size(), "every step takes a byte");
  }
  check_cursor_report(input);
  return 0;
}
