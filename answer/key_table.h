// What a key does to the answer line. Keys come as the BIOS gives them; a
// byte of redirected standard input acts as the key that produces it.
#ifndef VORTELAN_ANSWER_KEY_TABLE_H_
#define VORTELAN_ANSWER_KEY_TABLE_H_

#include <cstdint>

#include "platform/dos.h"

namespace vt {

enum class Action : uint8_t {
  kNone,       // F1 to F12 alone and other keys without a character
  kCharacter,  // entered at the cursor
  kEnter,
  kBreak,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kWordLeft,
  kWordRight,
  kDeleteToEnd,
  kDeleteLine,
  kLineFeed,  // does nothing but leave insert mode
  kBackspace,
  kDelete,
  kTab,
  kToggleInsert,
  kFunctionKeys,  // shows or removes the function-key line
  kBeep,
};

struct KeyAction {
  Action action = Action::kNone;
  uint8_t ch = 0;  // the character, for kCharacter
};

KeyAction key_action(Key key);

// The key that yields `byte` as its character.
Key key_for_byte(uint8_t byte);

}  // namespace vt

#endif  // VORTELAN_ANSWER_KEY_TABLE_H_
