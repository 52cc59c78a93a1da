// Code page 437, the program's character set, and its Unicode forms.
#ifndef VORTELAN_PLATFORM_CP437_H_
#define VORTELAN_PLATFORM_CP437_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

// The Unicode character that shows byte `b` as a screen glyph (00h to 1Fh
// and 7Fh as their pictures: smiley, hearts, house and so on).
char32_t cp437_glyph(uint8_t b);
// The Unicode character that byte `b` stands for in text such as a file
// name: 00h to 7Fh are ASCII, 80h to FFh are the CP437 letters and signs.
char32_t cp437_char(uint8_t b);
// The byte for a Unicode character, accepting both the text and the glyph
// forms; nothing when CP437 has no such character.
std::optional<uint8_t> cp437_from_unicode(char32_t c);

// Whole strings, for names and the command line: text forms.
std::string cp437_to_utf8(std::string_view bytes);
// Nothing when the text is not valid UTF-8 or has a character outside CP437.
std::optional<std::string> utf8_to_cp437(std::string_view utf8);
// Screen output: glyph forms of every byte.
std::string cp437_glyphs_to_utf8(std::string_view bytes);
// The same, appended to `out`: a run of ASCII glyphs goes across as it is.
void append_cp437_glyphs(std::string_view bytes, std::string* out);

}  // namespace vt

#endif  // VORTELAN_PLATFORM_CP437_H_
