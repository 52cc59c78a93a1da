// Code page 437 tables and the UTF-8 conversions built on them.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vt {

namespace {

// 80h to FFh: letters, signs, box drawing and blocks.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// 00h to 1Fh as the pictures the screen shows; 00h is a blank cell.
constexpr char16_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};

constexpr char16_t kHouse = 0x2302;  // the glyph of 7Fh

using Reverse = std::array<std::pair<char32_t, uint8_t>, 128 + 32>;

// Every non-ASCII character either form uses, sorted for lookup.
const Reverse& reverse_table() {
  // Built on the first call and kept for the rest of the run. Every later call gets the same
  // sorted array, which nothing changes after the lambda returns.
  static const Reverse table = [] {
    // The three fills below take 128 + 31 + 1 = 160 slots, exactly the size of `Reverse`. One more
    // entry would write past the end.
    Reverse t{};
    size_t n = 0;
    for (int b = 0; b < 128; ++b) t[n++] = {kHigh[b], static_cast<uint8_t>(0x80 + b)};
    // Starts at 1 because the picture of 00h is U+0020, which has to go back to 20h, the real
    // space.
    for (int b = 1; b < 32; ++b) t[n++] = {kLowGlyphs[b], static_cast<uint8_t>(b)};
    t[n++] = {kHouse, 0x7F};
    // Pairs order by character first, which is what the binary search in cp437_from_unicode
    // depends on.
    std::sort(t.begin(), t.begin() + n);
    return t;
  }();
  return table;
}

// Appends to `out` without clearing it. The lead byte carries the top bits and each following byte
// six more: U+2554 becomes E2 95 94. Surrogates and values above 10FFFFh are not checked for; the
// callers here pass only characters taken from the tables.
void append_utf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

char32_t cp437_glyph(uint8_t b) {
  if (b < 0x20) return kLowGlyphs[b];
  if (b == 0x7F) return kHouse;
  // From 20h on, apart from 7Fh, the glyph and the text form are the same character.
  return cp437_char(b);
}

char32_t cp437_char(uint8_t b) {
  return b < 0x80 ? char32_t{b} : char32_t{kHigh[b - 0x80]};
}

std::optional<uint8_t> cp437_from_unicode(char32_t c) {
  // ASCII goes straight through, control characters and 7Fh included, so the reverse table needs
  // no text forms for them.
  if (c < 0x80) return static_cast<uint8_t>(c);
  const Reverse& t = reverse_table();
  // Byte 0 is in no table entry, so this key sorts just before the entry for `c` if there is one,
  // and the search lands on it.
  auto it = std::lower_bound(t.begin(), t.end(), std::pair<char32_t, uint8_t>{c, 0});
  if (it == t.end() || it->first != c) return std::nullopt;
  return it->second;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // The cast matters where char is signed: byte 82h would otherwise be negative.
  for (char ch : bytes) append_utf8(cp437_char(static_cast<uint8_t>(ch)), &out);
  return out;
}

std::string cp437_glyphs_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_cp437_glyphs(bytes, &out);
  return out;
}

// Alternates between copying a run of plain bytes and converting the one byte that ended it. The
// run test is a single unsigned comparison: 7Eh - 20h = 5Eh passes, 7Fh gives 5Fh and stops, and a
// byte below 20h wraps to a huge value and stops too.
void append_cp437_glyphs(std::string_view bytes, std::string* out) {
  size_t i = 0;
  while (i < bytes.size()) {
    // 20h to 7Eh are their own glyphs, in ASCII and in UTF-8 alike.
    size_t j = i;
    while (j < bytes.size() && static_cast<uint8_t>(bytes[j]) - 0x20u < 0x5Fu) ++j;
    out->append(bytes.data() + i, j - i);
    // Without this return the next line would read past the end when the text finishes in a plain
    // run.
    if (j == bytes.size()) return;
    append_utf8(cp437_glyph(static_cast<uint8_t>(bytes[j])), out);
    i = j + 1;
  }
}

// Decodes one character per turn, checks it, then looks up its byte; the first failure drops the
// whole result, so no partial string gets out. C3 87 gives 03h from the lead, then (03h << 6) |
// 07h = C7h, which is byte 80h.
std::optional<std::string> utf8_to_cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const uint8_t lead = static_cast<uint8_t>(utf8[i]);
    char32_t c;
    size_t len;
    if (lead < 0x80) {
      c = lead;
      len = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      c = lead & 0x1F;
      len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      c = lead & 0x0F;
      len = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      c = lead & 0x07;
      len = 4;
    } else {
      // Stray continuation bytes end up here, as do C0h and C1h, which could only start overlong
      // forms, and F5h and above, which would pass 10FFFFh.
      return std::nullopt;
    }
    // Has to come before the loop below, which reads up to `len` - 1 bytes after the lead.
    if (i + len > utf8.size()) return std::nullopt;
    for (size_t k = 1; k < len; ++k) {
      const uint8_t cont = static_cast<uint8_t>(utf8[i + k]);
      if ((cont & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past the last plane are not UTF-8.
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      return std::nullopt;
    }
    // Glyph forms are taken as well, so U+263A becomes 01h.
    std::optional<uint8_t> b = cp437_from_unicode(c);
    if (!b) return std::nullopt;
    out.push_back(static_cast<char>(*b));
    i += len;
  }
  return out;
}

}  // namespace vt
