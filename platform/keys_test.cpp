#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt {
namespace {

std::string show(std::string_view bytes) {
  std::string s;
  for (char ch : bytes) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (b >= 0x21 && b < 0x7F) {
      s.push_back(ch);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "<%02X>", b);
      s += hex;
    }
  }
  return s;
}

// Every key decoded from `bytes`, with no more bytes to come; 0xFFFF marks a
// beep and 0xEEEE a swallowed sequence.
std::vector<uint16_t> decode_all(std::string_view bytes, KeyInput in = {}) {
  std::vector<uint16_t> out;
  while (!bytes.empty()) {
    KeyEvent e = decode_key(bytes, in, true);
    EXPECT_NE(e.kind, KeyEvent::kNeedMore) << show(bytes);
    EXPECT_GT(e.used, 0u) << show(bytes);
    if (e.used == 0) break;
    if (e.kind == KeyEvent::kKey) out.push_back(static_cast<uint16_t>(e.key.ch << 8 | e.key.scan));
    if (e.kind == KeyEvent::kBeep) out.push_back(0xFFFF);
    if (e.kind == KeyEvent::kNothing) out.push_back(0xEEEE);
    bytes.remove_prefix(e.used);
  }
  return out;
}

struct Case {
  std::string bytes;
  uint16_t key;  // character byte << 8 | scan code
};

void expect_keys(const std::vector<Case>& cases, KeyInput in = {}) {
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all(c.bytes, in), std::vector<uint16_t>{c.key})
        << show(c.bytes) << " should be " << std::hex << c.key;
  }
}

TEST(Keys, CharactersAndControlBytes) {
  expect_keys({
      {"a", 0x611E},
      {"A", 0x411E},
      {"z", 0x7A2C},
      {"0", 0x300B},
      {"1", 0x3102},
      {" ", 0x2039},
      {"\\", 0x5C2B},
      {"~", 0x7E29},
      {"\r", 0x0D1C},
      {"\n", 0x0A24},
      {"\t", 0x090F},
      {"\x7F", 0x080E},
      {"\x08", 0x0823},
      {"\x03", 0x032E},
      {"\x01", 0x011E},
      {"\x02", 0x0230},
      {"\x05", 0x0512},
      {"\x06", 0x0621},
      {"\x0B", 0x0B25},
      {"\x0E", 0x0E31},
      {"\x12", 0x1213},
      {"\x14", 0x1414},
      {"\x15", 0x1516},
      {"\x07", 0x0722},
      {"\x0C", 0x0C26},
      {"\x1A", 0x1A2C},
      {"\x1C", 0x1C2B},
      {"\x1D", 0x1D1B},
      {"\x1E", 0x1E07},
      {"\x1F", 0x1F0C},
      {std::string(1, '\0'), 0x0003},
  });
}

TEST(Keys, EraseCharacterIsBackspace) {
  KeyInput caret_h;
  caret_h.erase = 0x08;
  expect_keys({{"\x08", 0x080E}, {"\x7F", 0x7F0E}, {"\x1b\x08", 0x000E}}, caret_h);
  expect_keys({{"\x1b\x7F", 0x000E}});
}

TEST(Keys, ExtendedKeysWithModifiers) {
  expect_keys({
      // Arrows, in both the normal and the application form.
      {"\x1b[A", 0x0048},
      {"\x1bOA", 0x0048},
      {"\x1b[B", 0x0050},
      {"\x1b[C", 0x004D},
      {"\x1b[D", 0x004B},
      {"\x1bOD", 0x004B},
      {"\x1b[1;2A", 0x0048},
      {"\x1b[1;5A", 0x008D},
      {"\x1b[1;3A", 0x0098},
      {"\x1b[1;5D", 0x0073},
      {"\x1b[1;5C", 0x0074},
      {"\x1b[1;7D", 0x009B},
      {"\x1bOd", 0x0073},
      {"\x1bOc", 0x0074},
      {"\x1b[a", 0x0048},
      // Home and End in their several forms.
      {"\x1b[H", 0x0047},
      {"\x1bOH", 0x0047},
      {"\x1b[1~", 0x0047},
      {"\x1b[7~", 0x0047},
      {"\x1b[F", 0x004F},
      {"\x1b[4~", 0x004F},
      {"\x1b[8~", 0x004F},
      {"\x1b[1;5H", 0x0077},
      {"\x1b[1;5F", 0x0075},
      {"\x1b[4;5~", 0x0075},
      {"\x1b[7^", 0x0077},
      // Ins, Del, PgUp, PgDn.
      {"\x1b[2~", 0x0052},
      {"\x1b[3~", 0x0053},
      {"\x1b[3;5~", 0x0093},
      {"\x1b[3;3~", 0x00A3},
      {"\x1b[5~", 0x0049},
      {"\x1b[6~", 0x0051},
      {"\x1b[5;5~", 0x0084},
      {"\x1b[6;5~", 0x0076},
      {"\x1b[5^", 0x0084},
      // Function keys.
      {"\x1bOP", 0x003B},
      {"\x1bOS", 0x003E},
      {"\x1b[11~", 0x003B},
      {"\x1b[15~", 0x003F},
      {"\x1b[17~", 0x0040},
      {"\x1b[21~", 0x0044},
      {"\x1b[23~", 0x0085},
      {"\x1b[24~", 0x0086},
      {"\x1b[[A", 0x003B},
      {"\x1b[[E", 0x003F},
      {"\x1b[1;2P", 0x0054},
      {"\x1b[1;5Q", 0x005F},
      {"\x1b[1;3S", 0x006B},
      {"\x1bO2P", 0x0054},
      {"\x1b[15;2~", 0x0058},
      {"\x1b[21;5~", 0x0067},
      {"\x1b[21;3~", 0x0071},
      {"\x1b[23;2~", 0x0087},
      {"\x1b[24;2~", 0x0088},
      {"\x1b[23;5~", 0x0089},
      {"\x1b[24;3~", 0x008C},
      // Alt wins over Ctrl, Ctrl over Shift; Meta counts as Alt.
      {"\x1b[1;8A", 0x0098},
      {"\x1b[1;6A", 0x008D},
      {"\x1b[1;9A", 0x0098},
      // Shift+Tab, and Alt given as a second Esc.
      {"\x1b[Z", 0x000F},
      {"\x1b\x1b[A", 0x0098},
      {"\x1b\x1bOP", 0x0068},
  });
}

TEST(Keys, AltWithCharacterKeys) {
  expect_keys({
      {"\x1b"
       "a",
       0x001E},
      {"\x1b"
       "A",
       0x001E},
      {"\x1bq", 0x0010},
      {"\x1bm", 0x0032},
      {"\x1b"
       "1",
       0x0078},
      {"\x1b"
       "0",
       0x0081},
      {"\x1b-", 0x0082},
      {"\x1b=", 0x0083},
      {"\x1b!", 0x0078},
      {"\x1b,", 0x0033},
      {"\x1b[", 0x001A},
      {"\x1bO", 0x0018},
      {"\x1b\r", 0x001C},
  });
}

TEST(Keys, EscAloneAndBeforeOtherInput) {
  EXPECT_EQ(decode_all("\x1b"), std::vector<uint16_t>{0x1B01});
  // Esc before a byte that has no Alt form is an Esc of its own.
  EXPECT_EQ(decode_all("\x1b "), (std::vector<uint16_t>{0x1B01, 0x2039}));
  EXPECT_EQ(decode_all("\x1b\t"), (std::vector<uint16_t>{0x1B01, 0x090F}));
  EXPECT_EQ(decode_all("\x1b\x1b"), (std::vector<uint16_t>{0x1B01, 0x1B01}));
  EXPECT_EQ(decode_all("\x1b\x1bx"), (std::vector<uint16_t>{0x1B01, 0x002D}));
  EXPECT_EQ(decode_all("\x1b\x1b[A"), std::vector<uint16_t>{0x0098});
  // Keys typed after a sequence are read after it.
  EXPECT_EQ(decode_all("\x1b[Dab"), (std::vector<uint16_t>{0x004B, 0x611E, 0x6230}));
}

TEST(Keys, PrefixesWaitForMoreUntilComplete) {
  const KeyInput in;
  for (std::string_view prefix : {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[1;", "\x1b[1;5",
                                  "\x1b[[", "\x1b\x1b", "\x1b\x1b[", "\xC3", "\xE2\x94"}) {
    KeyEvent e = decode_key(prefix, in, false);
    EXPECT_EQ(e.kind, KeyEvent::kNeedMore) << show(prefix);
    EXPECT_EQ(e.used, 0u) << show(prefix);
  }
  EXPECT_EQ(decode_key("", in, true).kind, KeyEvent::kNeedMore);
  // A sequence cut short by the wait is swallowed whole.
  EXPECT_EQ(decode_all("\x1b[1;5"), std::vector<uint16_t>{0xEEEE});
  EXPECT_EQ(decode_all("\x1b\x1b["), (std::vector<uint16_t>{0x1B01, 0x001A}));
}

TEST(Keys, UnknownSequencesAreSwallowedWhole) {
  for (std::string_view seq : {"\x1b[99~", "\x1b[?1;2c", "\x1b[200~", "\x1b[1;5X", "\x1b[24;80R",
                               "\x1b[2 q", "\x1bOx", "\x1b[[Z", "\x1b[1;2;3A", "\x1b[I"}) {
    std::string then(seq);
    then += "k";
    EXPECT_EQ(decode_all(then), (std::vector<uint16_t>{0xEEEE, 0x6B25})) << show(seq);
  }
  // A control byte breaks a sequence off and is a key of its own.
  EXPECT_EQ(decode_all("\x1b[12\r"), (std::vector<uint16_t>{0xEEEE, 0x0D1C}));
  EXPECT_EQ(decode_all("\x1b[1\x1b[A"), (std::vector<uint16_t>{0xEEEE, 0x0048}));
}

TEST(Keys, Utf8CharactersBecomeCp437Bytes) {
  expect_keys({
      {"\u00E9", 0x8200},  // e acute
      {"\u00C7", 0x8000},  // C cedilla
      {"\u2592", 0xB100},  // a shade block
      {"\u03B1", 0xE000},  // alpha: E0h with scan code 0, not a gray key
      {"\u263A", 0x0100},  // the smiley picture is byte 01h
      {"\u20AC", 0xFFFF},  // euro sign: no CP437 form
      {"\U0001F600", 0xFFFF},
      {"\x80", 0xFFFF},
      {"\xFF", 0xFFFF},
      {"\xE0\x80\xAF", 0xFFFF},  // overlong
  });
  // A broken character beeps once and the byte after it is read.
  EXPECT_EQ(decode_all("\xC3z"), (std::vector<uint16_t>{0xFFFF, 0x7A2C}));
  EXPECT_EQ(decode_all("\xE2\x94"), std::vector<uint16_t>{0xFFFF});

  KeyInput cp437;
  cp437.utf8 = false;
  EXPECT_EQ(decode_all("\x82\xE0", cp437), (std::vector<uint16_t>{0x8200, 0xE000}));
}

TEST(Keys, CursorReportIsTakenOutOfTypedKeys) {
  std::string in = "ab\x1b[12;34Rc";
  Cursor at;
  ASSERT_TRUE(take_cursor_report(&in, &at));
  EXPECT_EQ(at, (Cursor{11, 33}));
  EXPECT_EQ(in, "abc");

  in = "\x1b[A\x1b[5;1R";
  ASSERT_TRUE(take_cursor_report(&in, &at));
  EXPECT_EQ(at, (Cursor{4, 0}));
  EXPECT_EQ(in, "\x1b[A");

  for (std::string s : {"\x1b[12;34", "\x1b[;5R", "\x1b[5R", "x"}) {
    std::string copy = s;
    EXPECT_FALSE(take_cursor_report(&copy, &at)) << show(s);
    EXPECT_EQ(copy, s);
  }
}

}  // namespace
}  // namespace vt
