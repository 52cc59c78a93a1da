/*
 * Checks that Checksum ignores how its input is cut up but notices when the input itself changes.
 * Both tests draw on one generated byte pattern, so a failure repeats exactly. The sizes are
 * chosen around the 32-byte stripe that the checksum works in.
 */
#include "base/checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vt {
namespace {

std::string sample_bytes(size_t n) {
  std::string s;
  // The i / 7 term stretches the pattern's period from 256 bytes to 1792, so neighbouring blocks
  // of 256 differ.
  for (size_t i = 0; i < n; ++i) s += static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

TEST(JournalChecksum, PiecesOfAnySizeGiveTheValueOfTheWhole) {
  // 3125 stripes and 3 bytes over, so the held tail counts too.
  const std::string bytes = sample_bytes(100003);
  Checksum whole;
  whole.add(bytes);
  EXPECT_EQ(whole.length(), bytes.size());
  for (size_t piece : {1u, 3u, 31u, 32u, 33u, 512u, 32768u}) {
    Checksum c;
    for (size_t at = 0; at < bytes.size(); at += piece)
      c.add(std::string_view(bytes).substr(at, piece));
    EXPECT_EQ(c.value(), whole.value()) << piece;
  }
}

// The edits that an editor or a sync tool makes to a backup all change it.
TEST(JournalChecksum, EveryEditChangesTheValue) {
  const std::string data = sample_bytes(70000);
  auto value = [](const std::string& bytes) {
    Checksum c;
    c.add(bytes);
    return c.value();
  };
  std::string one_bit = data;
  one_bit[40000] ^= 1;
  // The first two stripes trade places: same bytes, same length, only the order differs.
  std::string swapped = data.substr(32, 32) + data.substr(0, 32) + data.substr(64);
  std::string nul_page = data;
  std::fill(nul_page.begin() + 4096, nul_page.begin() + 8192, '\0');
  const std::vector<std::string> edits = {
      data.substr(0, data.size() - 1),
      data + " ",
      one_bit,
      swapped,
      nul_page,
      "",
      std::string(1, '\0'),
  };
  for (const std::string& edited : edits) EXPECT_NE(value(edited), value(data)) << edited.size();
  EXPECT_NE(value(""), value(std::string(1, '\0')));
  EXPECT_NE(value(std::string(32, '\0')), value(std::string(64, '\0')));
}

}  // namespace
}  // namespace vt
