// Terminal bytes to BIOS keys: control bytes, UTF-8 characters and the
// xterm, VT220, rxvt and Linux console escape sequences.
#include "platform/keys.h"

#include <optional>

#include "platform/cp437.h"

namespace vt {

namespace {

constexpr uint8_t kEsc = 0x1B;

// Scan codes of the letter keys A to Z.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Scan codes of the keys that type 20h to 7Eh on the US layout.
constexpr uint8_t kPunctScan[] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 to 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03,                                            // @
};

uint8_t char_scan(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= 0x20 && c <= 0x40) return kPunctScan[c - 0x20];
  switch (c) {
    case '[':
    case '{':
      return 0x1A;
    case ']':
    case '}':
      return 0x1B;
    case '\\':
    case '|':
      return 0x2B;
    case '^':
      return 0x07;
    case '_':
      return 0x0C;
    case '`':
    case '~':
      return 0x29;
  }
  return 0;
}

// Alt with a character key: 00h and the key's scan code, the digit row
// (1 to 0, - and =) having codes of its own.
std::optional<Key> alt_key(uint8_t c) {
  if (c <= 0x20 || c >= 0x7F) return std::nullopt;
  uint8_t scan = char_scan(c);
  if (scan >= 0x02 && scan <= 0x0D) scan += 0x76;
  return Key{0x00, scan};
}

Key control_key(uint8_t b, uint8_t erase) {
  if (b == erase) return {0x08, 0x0E};
  switch (b) {
    case 0x00:
      return {0x00, 0x03};  // Ctrl+2 (also Ctrl+@, Ctrl+Space)
    case 0x08:
      return {0x08, 0x23};  // Ctrl+H
    case 0x09:
      return {0x09, 0x0F};  // Tab
    case 0x0A:
      return {0x0A, 0x24};  // Ctrl+J
    case 0x0D:
      return {0x0D, 0x1C};  // Enter
    case kEsc:
      return {kEsc, 0x01};
    case 0x1C:
      return {0x1C, 0x2B};  // Ctrl+\ (backslash)
    case 0x1D:
      return {0x1D, 0x1B};  // Ctrl+]
    case 0x1E:
      return {0x1E, 0x07};  // Ctrl+^ (Ctrl+6)
    case 0x1F:
      return {0x1F, 0x0C};  // Ctrl+_ (Ctrl+-)
    case 0x7F:
      return {0x7F, 0x0E};  // Ctrl+Backspace
  }
  return {b, kLetterScan[b - 1]};  // Ctrl+A to Ctrl+Z
}

// Extended keys by their sequence with the parameters left out: "[A" for
// ESC [ A and ESC [ 1 ; 5 A, "[5~" for ESC [ 5 ~ and ESC [ 5 ; 3 ~, "OP" for
// ESC O P. The scan codes are for the key alone and with Shift, Ctrl, Alt.
struct SequenceKey {
  std::string_view id;
  uint8_t plain, shift, ctrl, alt;
};

constexpr SequenceKey kSequences[] = {
    {"[A", 0x48, 0x48, 0x8D, 0x98},  // Up
    {"[B", 0x50, 0x50, 0x91, 0xA0},  // Down
    {"[C", 0x4D, 0x4D, 0x74, 0x9D},  // Right
    {"[D", 0x4B, 0x4B, 0x73, 0x9B},  // Left
    {"[H", 0x47, 0x47, 0x77, 0x97},  // Home
    {"[F", 0x4F, 0x4F, 0x75, 0x9F},  // End
    {"OA", 0x48, 0x48, 0x8D, 0x98},   {"OB", 0x50, 0x50, 0x91, 0xA0},
    {"OC", 0x4D, 0x4D, 0x74, 0x9D},   {"OD", 0x4B, 0x4B, 0x73, 0x9B},
    {"OH", 0x47, 0x47, 0x77, 0x97},   {"OF", 0x4F, 0x4F, 0x75, 0x9F},
    {"[1~", 0x47, 0x47, 0x77, 0x97},  // Home (VT220)
    {"[2~", 0x52, 0x52, 0x92, 0xA2},  // Ins
    {"[3~", 0x53, 0x53, 0x93, 0xA3},  // Del
    {"[4~", 0x4F, 0x4F, 0x75, 0x9F},  // End (VT220)
    {"[5~", 0x49, 0x49, 0x84, 0x99},  // PgUp
    {"[6~", 0x51, 0x51, 0x76, 0xA1},  // PgDn
    {"[7~", 0x47, 0x47, 0x77, 0x97},  // Home (rxvt)
    {"[8~", 0x4F, 0x4F, 0x75, 0x9F},  // End (rxvt)
    {"OP", 0x3B, 0x54, 0x5E, 0x68},   // F1
    {"OQ", 0x3C, 0x55, 0x5F, 0x69},   // F2
    {"OR", 0x3D, 0x56, 0x60, 0x6A},   // F3
    {"OS", 0x3E, 0x57, 0x61, 0x6B},   // F4
    {"[P", 0x3B, 0x54, 0x5E, 0x68},   // F1 to F4 with modifiers (xterm)
    {"[Q", 0x3C, 0x55, 0x5F, 0x69},   {"[R", 0x3D, 0x56, 0x60, 0x6A},
    {"[S", 0x3E, 0x57, 0x61, 0x6B},   {"[11~", 0x3B, 0x54, 0x5E, 0x68},  // F1 to F4 (VT220, rxvt)
    {"[12~", 0x3C, 0x55, 0x5F, 0x69}, {"[13~", 0x3D, 0x56, 0x60, 0x6A},
    {"[14~", 0x3E, 0x57, 0x61, 0x6B}, {"[15~", 0x3F, 0x58, 0x62, 0x6C},  // F5
    {"[17~", 0x40, 0x59, 0x63, 0x6D},                                    // F6
    {"[18~", 0x41, 0x5A, 0x64, 0x6E},                                    // F7
    {"[19~", 0x42, 0x5B, 0x65, 0x6F},                                    // F8
    {"[20~", 0x43, 0x5C, 0x66, 0x70},                                    // F9
    {"[21~", 0x44, 0x5D, 0x67, 0x71},                                    // F10
    {"[23~", 0x85, 0x87, 0x89, 0x8B},                                    // F11
    {"[24~", 0x86, 0x88, 0x8A, 0x8C},                                    // F12
    {"[[A", 0x3B, 0x54, 0x5E, 0x68},                                     // F1 to F5 (Linux console)
    {"[[B", 0x3C, 0x55, 0x5F, 0x69},  {"[[C", 0x3D, 0x56, 0x60, 0x6A},
    {"[[D", 0x3E, 0x57, 0x61, 0x6B},  {"[[E", 0x3F, 0x58, 0x62, 0x6C},
    {"[Z", 0x0F, 0x0F, 0x94, 0xA5},  // Shift+Tab
    {"Oa", 0x8D, 0x8D, 0x8D, 0x98},  // Ctrl+arrows (rxvt)
    {"Ob", 0x91, 0x91, 0x91, 0xA0},   {"Oc", 0x74, 0x74, 0x74, 0x9D},
    {"Od", 0x73, 0x73, 0x73, 0x9B},   {"[a", 0x48, 0x48, 0x8D, 0x98},  // Shift+arrows (rxvt)
    {"[b", 0x50, 0x50, 0x91, 0xA0},   {"[c", 0x4D, 0x4D, 0x74, 0x9D},
    {"[d", 0x4B, 0x4B, 0x73, 0x9B},
};

// Modifier bits of the xterm parameter (value - 1).
constexpr int kModShift = 1, kModAlt = 2, kModCtrl = 4, kModMeta = 8;

// A parsed sequence, counted from the byte after ESC.
struct Sequence {
  enum State { kIncomplete, kDone, kBroken } state = kIncomplete;
  size_t used = 0;
  std::string id;    // empty when the sequence has no form of ours
  int modifier = 1;  // xterm parameter: 1 none, 2 Shift, 3 Alt, 5 Ctrl
};

bool is_param(uint8_t c) {
  return c >= 0x30 && c <= 0x3F;
}
bool is_intermediate(uint8_t c) {
  return c >= 0x20 && c <= 0x2F;
}
bool is_final(uint8_t c) {
  return c >= 0x40 && c <= 0x7E;
}

// Numbers of a parameter string "1;5"; false when it holds anything else.
bool split_params(std::string_view p, int* nums, int* count) {
  *count = 0;
  if (p.empty()) return true;
  int value = -1;  // -1: empty field
  for (size_t i = 0; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == ';') {
      if (*count == 2) return false;
      nums[(*count)++] = value;
      value = -1;
    } else if (p[i] >= '0' && p[i] <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (p[i] - '0');
      if (value > 9999) return false;
    } else {
      return false;
    }
  }
  return true;
}

// `s` starts at the '[' or 'O' after ESC. Control bytes break a sequence:
// the bytes before them are swallowed and the control byte is a key again.
Sequence parse_sequence(std::string_view s) {
  Sequence q;
  const bool csi = s[0] == '[';
  size_t i = 1;
  if (csi && s.size() > 1 && s[1] == '[') {  // Linux console F1 to F5
    if (s.size() < 3) return q;
    const uint8_t f = static_cast<uint8_t>(s[2]);
    if (f < 0x20 || f > 0x7E) return {Sequence::kBroken, 2};
    q.state = Sequence::kDone;
    q.used = 3;
    q.id = std::string(s.substr(0, 3));
    return q;
  }
  while (i < s.size() && is_param(static_cast<uint8_t>(s[i]))) ++i;
  const size_t params_end = i;
  while (csi && i < s.size() && is_intermediate(static_cast<uint8_t>(s[i]))) ++i;
  if (i == s.size()) return q;
  const uint8_t f = static_cast<uint8_t>(s[i]);
  if (!is_final(f)) return {Sequence::kBroken, i};
  q.state = Sequence::kDone;
  q.used = i + 1;
  if (i != params_end) return q;  // intermediates: no key sends them

  int nums[2];
  int count;
  if (!split_params(s.substr(1, params_end - 1), nums, &count)) return q;
  const int first = count > 0 ? nums[0] : -1;
  const int second = count > 1 ? nums[1] : -1;
  if (!csi) {  // SS3: a modifier, if any, is the last number
    const int mod = count > 0 ? nums[count - 1] : -1;
    q.modifier = mod > 0 ? mod : 1;
    q.id = std::string("O") + static_cast<char>(f);
    return q;
  }
  if (f == '~' || f == '^' || f == '@') {
    if (first < 0) return q;
    q.id = "[" + std::to_string(first) + "~";
    if (f == '~') {
      q.modifier = second > 0 ? second : 1;
    } else {
      if (count > 1) return q;
      q.modifier = f == '^' ? 5 : 6;  // rxvt: Ctrl, Ctrl+Shift
    }
    return q;
  }
  if (first > 1) return q;  // ESC [ 24 ; 5 R and the like are no keys
  q.modifier = second > 0 ? second : 1;
  q.id = std::string("[") + static_cast<char>(f);
  return q;
}

KeyEvent sequence_key(const Sequence& q, bool alt, size_t before) {
  KeyEvent e{KeyEvent::kNothing, {}, before + q.used};
  for (const SequenceKey& k : kSequences) {
    if (k.id != q.id) continue;
    const int m = q.modifier - 1;
    uint8_t scan = k.plain;
    if (alt || (m & (kModAlt | kModMeta))) {
      scan = k.alt;
    } else if (m & kModCtrl) {
      scan = k.ctrl;
    } else if (m & kModShift) {
      scan = k.shift;
    }
    e.kind = KeyEvent::kKey;
    e.key = {0x00, scan};
    break;
  }
  return e;
}

KeyEvent key_event(Key k, size_t used) {
  return {KeyEvent::kKey, k, used};
}

KeyEvent decode_escape(std::string_view b, const KeyInput& in, bool complete) {
  const KeyEvent esc = key_event({kEsc, 0x01}, 1);
  if (b.size() == 1) return complete ? esc : KeyEvent{};
  const uint8_t c = static_cast<uint8_t>(b[1]);
  // ESC ESC [ ...: Alt with an extended key (rxvt and older terminals).
  size_t start = 1;
  bool alt = false;
  if (c == kEsc) {
    if (b.size() == 2) return complete ? esc : KeyEvent{};
    if (b[2] != '[' && b[2] != 'O') return esc;
    start = 2;
    alt = true;
  } else if (c != '[' && c != 'O') {
    if (std::optional<Key> k = alt_key(c)) return key_event(*k, 2);
    if (c == in.erase) return key_event({0x00, 0x0E}, 2);  // Alt+Backspace
    if (c == 0x0D) return key_event({0x00, 0x1C}, 2);      // Alt+Enter
    return esc;
  }
  const Sequence q = parse_sequence(b.substr(start));
  switch (q.state) {
    case Sequence::kIncomplete:
      if (!complete) return {};
      // ESC [ or ESC O alone is Alt with the bracket or the letter.
      if (b.size() == start + 1) return alt ? esc : key_event(*alt_key(c), 2);
      return {KeyEvent::kNothing, {}, b.size()};
    case Sequence::kBroken:
      return {KeyEvent::kNothing, {}, start + q.used};
    case Sequence::kDone:
      break;
  }
  return sequence_key(q, alt, start);
}

KeyEvent decode_utf8(std::string_view b, bool complete) {
  const uint8_t lead = static_cast<uint8_t>(b[0]);
  size_t len;
  char32_t c;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    c = lead & 0x07;
  } else {
    return {KeyEvent::kBeep, {}, 1};
  }
  for (size_t k = 1; k < len; ++k) {
    if (k == b.size()) return complete ? KeyEvent{KeyEvent::kBeep, {}, k} : KeyEvent{};
    const uint8_t cont = static_cast<uint8_t>(b[k]);
    if ((cont & 0xC0) != 0x80) return {KeyEvent::kBeep, {}, k};
    c = (c << 6) | (cont & 0x3F);
  }
  const bool bad = (len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                   (c >= 0xD800 && c <= 0xDFFF);
  std::optional<uint8_t> byte;
  if (!bad) byte = cp437_from_unicode(c);
  if (!byte) return {KeyEvent::kBeep, {}, len};
  return key_event({*byte, 0x00}, len);
}

}  // namespace

KeyEvent decode_key(std::string_view bytes, const KeyInput& in, bool complete) {
  if (bytes.empty()) return {};
  const uint8_t b = static_cast<uint8_t>(bytes[0]);
  if (b == kEsc) return decode_escape(bytes, in, complete);
  if (b < 0x20 || b == 0x7F) return key_event(control_key(b, in.erase), 1);
  if (b < 0x80) return key_event({b, char_scan(b)}, 1);
  if (!in.utf8) return key_event({b, 0x00}, 1);
  return decode_utf8(bytes, complete);
}

bool take_cursor_report(std::string* bytes, Cursor* at) {
  const std::string& s = *bytes;
  for (size_t start = s.find('\x1b'); start != std::string::npos;
       start = s.find('\x1b', start + 1)) {
    size_t i = start + 1;
    if (i >= s.size() || s[i] != '[') continue;
    int nums[2] = {0, 0};
    bool ok = true;
    for (int n = 0; n < 2 && ok; ++n) {
      const size_t digits = ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - digits < 5) {
        nums[n] = nums[n] * 10 + (s[i] - '0');
        ++i;
      }
      ok = i > digits && i < s.size() && s[i] == (n == 0 ? ';' : 'R');
    }
    if (!ok) continue;
    at->row = nums[0] > 0 ? nums[0] - 1 : 0;
    at->col = nums[1] > 0 ? nums[1] - 1 : 0;
    bytes->erase(start, i + 1 - start);
    return true;
  }
  return false;
}

}  // namespace vt
