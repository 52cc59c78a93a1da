/*
 * Checks the CP437 conversions from three sides: every byte value there and back, chosen
 * characters against fixed values, and whole strings, both good and malformed. The exhaustive
 * loops show that the forward and reverse tables agree, while the fixed values catch a mistake
 * that both would share, since the reverse table is built from the forward ones.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace vt {
namespace {

TEST(Cp437, EveryByteRoundTripsInBothForms) {
  std::set<char32_t> text_forms;
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    EXPECT_EQ(cp437_from_unicode(cp437_char(byte)), byte) << b;
    text_forms.insert(cp437_char(byte));
    // Byte 00h is left out because its glyph is a blank, which comes back as 20h.
    if (b != 0) {
      EXPECT_EQ(cp437_from_unicode(cp437_glyph(byte)), byte) << b;
    }
  }
  EXPECT_EQ(text_forms.size(), 256u);  // no two bytes share a character
}

TEST(Cp437, KnownCharacters) {
  struct Case {
    uint8_t byte;
    char32_t text, glyph;
  } cases[] = {
      {0x00, 0x0000, 0x0020}, {0x01, 0x0001, 0x263A}, {0x0D, 0x000D, 0x266A},
      {0x1B, 0x001B, 0x2190}, {0x41, 0x0041, 0x0041}, {0x7F, 0x007F, 0x2302},
      {0x80, 0x00C7, 0x00C7}, {0x9E, 0x20A7, 0x20A7}, {0xB3, 0x2502, 0x2502},
      {0xC9, 0x2554, 0x2554}, {0xDB, 0x2588, 0x2588}, {0xE1, 0x00DF, 0x00DF},
      {0xFE, 0x25A0, 0x25A0}, {0xFF, 0x00A0, 0x00A0},
  };
  for (const Case& c : cases) {
    // The byte is printed as an int, since a uint8_t would come out as a character.
    EXPECT_EQ(cp437_char(c.byte), c.text) << int(c.byte);
    EXPECT_EQ(cp437_glyph(c.byte), c.glyph) << int(c.byte);
  }
  EXPECT_EQ(cp437_from_unicode(0x20AC), std::nullopt);  // euro sign
  EXPECT_EQ(cp437_from_unicode(0x00E3), std::nullopt);  // a with tilde
}

TEST(Cp437, StringsInBothDirections) {
  const std::string bytes = "A\x82\xC9\xCD\xBB\x01";
  EXPECT_EQ(cp437_to_utf8(bytes), "A\u00E9\u2554\u2550\u2557\x01");
  EXPECT_EQ(cp437_glyphs_to_utf8(bytes), "A\u00E9\u2554\u2550\u2557\u263A");
  // The explicit length keeps the leading NUL, at which a plain literal would end.
  EXPECT_EQ(cp437_glyphs_to_utf8(std::string("\0\x7F", 2)), " \u2302");
  EXPECT_EQ(utf8_to_cp437("A\u00E9\u2554\u263A"), "A\x82\xC9\x01");

  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Text forms are used here because they bring back all 256 bytes, 00h included.
  EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(all)), all);
}

TEST(Cp437, InvalidOrForeignTextIsRefused) {
  const char* bad[] = {
      "\x80",              // continuation byte alone
      "\xC3",              // cut short
      "\xC3(",             // lead without its continuation
      "\xC0\x80",          // overlong NUL
      "\xE0\x80\xAF",      // overlong '/'
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xFF",
      "price \u20AC5",  // valid, but no CP437 form
  };
  for (const char* s : bad) EXPECT_EQ(utf8_to_cp437(s), std::nullopt) << s;
  // Empty text is valid: the answer is an empty string, not nothing.
  EXPECT_EQ(utf8_to_cp437(""), "");
}

}  // namespace
}  // namespace vt
