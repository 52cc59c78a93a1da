/*
 * Turns a 16-bit code into constant text by walking one table that ends in a sentinel record. An
 * error code is first made a key by message_for, then looked up by catalogue_text, which answers a
 * miss with a second walk for the fallback text. Nothing here changes at run time, and the
 * returned views point at string literals, so they stay valid for the whole run.
 */
#include "base/catalogue.h"

namespace vt {

namespace {

struct Record {
  uint16_t key;
  const char* text;
};

// The walk stops on this key before comparing it, so no text can be stored under FFFFh, and asking
// for it gives the fallback text.
constexpr uint16_t kEndOfTable = 0xFFFF;
constexpr uint16_t kNumberedBase = 0x1000;

// One table for every text; lookup takes the first record with the key.
constexpr Record kCatalogue[] = {
    {0x1002, "Syntax error"},
    {0x1003, "RETURN without GOSUB"},
    {0x1004, "Out of DATA"},
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x1009, "Subscript out of range"},
    {0x100A, "Duplicate definition"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x100E, "Out of string space"},
    {0x1010, "String formula too complex"},
    {0x1013, "No RESUME"},
    {0x1014, "RESUME without error"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1027, "CASE ELSE expected"},
    {0x1028, "Variable required"},
    {0x1032, "FIELD overflow"},
    {0x1033, "Internal error"},
    {0x1034, "Bad file name or number"},
    {0x1035, "File not found"},
    {0x1036, "Bad file mode"},
    {0x1037, "File already open"},
    {0x1038, "FIELD statement active"},
    {0x1039, "Device I/O error"},
    {0x103A, "File already exists"},
    {0x103B, "Bad record length"},
    {0x103D, "Disk full"},
    {0x103E, "Input past end of file"},
    {0x103F, "Bad record number"},
    {0x1040, "Bad file name"},
    {0x1043, "Too many files"},
    {0x1044, "Device unavailable"},
    {0x1045, "Communication-buffer overflow"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x1049, "Advanced feature unavailable"},
    {0x104A, "Rename across disks"},
    {0x104B, "Path/File access error"},
    {0x104C, "Path not found"},
    {kKeyUnprintable, "Unprintable error"},
    {kKeyRedoFromStart, "Redo from start"},
    {kKeyHitAnyKey, "Hit any key to return to system"},
    {kKeyIn, " in "},
    {kKeyModule, "module "},
    {kKeyAtAddress, " at address "},
    {kKeyBreak, "*Break*"},
    {0x9000, "String space corrupt"},
    {0x9007, "Out of stack space"},
    {0x9800, "Requires DOS 2.10 or later"},
    {0x9801, "Error during run-time initialization"},
    {0x9802, "Out of memory"},
    {0x9803, "DOS memory-arena error"},
    {0x9804, "Far heap corrupt"},
    {kEndOfTable, ""},
};

const char* find(uint16_t key) {
  for (const Record* r = kCatalogue; r->key != kEndOfTable; ++r) {
    if (r->key == key) return r->text;
  }
  return nullptr;
}

}  // namespace

std::string_view catalogue_text(uint16_t key) {
  const char* text = find(key);
  // The fallback record has to stay in the table: without it the second search would give null,
  // and a string_view cannot be built from a null pointer.
  return text != nullptr ? text : find(kKeyUnprintable);
}

// Error 11 (000Bh) becomes key 100Bh, "Division by zero"; error 1 becomes 1001h, which has no
// record, and reads "Unprintable error". 9007h has class 90h and skips the addition.
std::string_view message_for(uint16_t code) {
  // Numbered errors sit in the table under their own class byte, 10h.
  if ((code >> 8) == 0) return catalogue_text(kNumberedBase + code);
  return catalogue_text(code);
}

}  // namespace vt
