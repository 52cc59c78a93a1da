// The simulated screen and keyboard: a grid of text with its cursor, and
// the queue of scripted keys, pauses and host events.
#ifndef VORTELAN_PLATFORM_SIM_SIM_SCREEN_H_
#define VORTELAN_PLATFORM_SIM_SIM_SCREEN_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos.h"

namespace vt::sim {

struct QueuedKey {
  bool pause = false;
  Key key;
  ScreenChange change = ScreenChange::kNone;  // a host event instead of a key
  int columns = 0, rows = 0;
  Cursor cursor;
  bool is_key() const { return !pause && change == ScreenChange::kNone; }
};

struct Screen {
  int cols = 80;
  int rows = 25;
  bool mono = false;
  std::vector<std::string> grid;
  Cursor cur;
  std::pair<uint8_t, uint8_t> shape{6, 7};
  int bell_count = 0;
  bool teletype_screen = false;
  ScreenChange change = ScreenChange::kNone;  // not yet answered
  std::deque<QueuedKey> keys;

  void blank_screen();
  void scroll(int top, int bottom);
  void line_feed();
  void teletype(std::string_view bytes);
  void happen(const QueuedKey& e);
  // Host events at the front of the queue happen.
  void events();
  Key pop_key();
  void flush_keys();
  // A read from the console: key characters up to `count`, ending after a CR.
  uint16_t console_read(uint8_t* buf, uint16_t count);
};

}  // namespace vt::sim

#endif  // VORTELAN_PLATFORM_SIM_SIM_SCREEN_H_
