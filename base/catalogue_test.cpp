/*
 * Checks the two catalogue lookups against literal texts, one table row at a time. Class 00h codes
 * go through message_for, which shifts them to another key, while catalogue_text takes a key as it
 * stands. For the other classes both must return the same text, and a miss must yield the fallback
 * text.
 */
#include "base/catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace vt {
namespace {

// The misses include gaps between rows (8, 12, 60), the first number past the last row (77) and
// both ends of the class, 0 and 255.
TEST(Catalogue, NumberedErrorsReadTheirOwnRowOrUnprintable) {
  struct Case {
    uint16_t code;
    const char* text;
  } cases[] = {
      {2, "Syntax error"},
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {11, "Division by zero"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {69, "Communication-buffer overflow"},
      {70, "Permission denied"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      // Numbers without a row of their own.
      {0, "Unprintable error"},
      {1, "Unprintable error"},
      {8, "Unprintable error"},
      {12, "Unprintable error"},
      {60, "Unprintable error"},
      {77, "Unprintable error"},
      {254, "Unprintable error"},
      {255, "Unprintable error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_for(c.code), c.text) << "error " << c.code;
  }
}

// Error 53 is 35h, so its row sits at 1000h + 35h = 1035h.
TEST(Catalogue, NumberedErrorsAreKeyedUnderClass10) {
  EXPECT_EQ(catalogue_text(0x1035), "File not found");
  // The code itself is no key: 0035h is not in the table.
  EXPECT_EQ(catalogue_text(0x0035), "Unprintable error");
}

// No offset may be added here: 9802h moved up by 1000h would be A802h and miss its row.
TEST(Catalogue, OtherClassesAreLookedUpAsTheyAre) {
  struct Case {
    uint16_t key;
    const char* text;
  } cases[] = {
      {0x8000, "Redo from start"},
      {0x8007, "Hit any key to return to system"},
      {0x8008, " in "},
      {0x800B, "module "},
      {0x800C, " at address "},
      {0x800D, "*Break*"},
      {0x9000, "String space corrupt"},
      {0x9007, "Out of stack space"},
      {0x9800, "Requires DOS 2.10 or later"},
      {0x9801, "Error during run-time initialization"},
      {0x9802, "Out of memory"},
      {0x9803, "DOS memory-arena error"},
      {0x9804, "Far heap corrupt"},
      {0x8001, "Unprintable error"},
      {0x9001, "Unprintable error"},
      {0xFFFF, "Unprintable error"},  // the end mark is no record
  };
  for (const Case& c : cases) {
    EXPECT_EQ(catalogue_text(c.key), c.text) << std::hex << c.key;
    // Each expectation builds its own message, so std::hex has to be given again.
    EXPECT_EQ(message_for(c.key), c.text) << std::hex << c.key;
  }
}

}  // namespace
}  // namespace vt
