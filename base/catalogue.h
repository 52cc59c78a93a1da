// The message catalogue: every text of the error report, the key prompt,
// "*Break*" and "Redo from start", keyed by 16-bit codes.
#ifndef VORTELAN_BASE_CATALOGUE_H_
#define VORTELAN_BASE_CATALOGUE_H_

#include <cstdint>
#include <string_view>

namespace vt {

enum CatalogueKey : uint16_t {
  kKeyRedoFromStart = 0x8000,
  kKeyHitAnyKey = 0x8007,
  kKeyIn = 0x8008,
  kKeyModule = 0x800B,
  kKeyAtAddress = 0x800C,
  kKeyBreak = 0x800D,
  kKeyUnprintable = 0x10FF,
};

// The text stored under `key`; a key that is not there reads as key 10FFh.
std::string_view catalogue_text(uint16_t key);
// The text that reports error code `code`: a numbered error N (class 00h)
// is looked up under 1000h + N, other codes as they are.
std::string_view message_for(uint16_t code);

}  // namespace vt

#endif  // VORTELAN_BASE_CATALOGUE_H_
