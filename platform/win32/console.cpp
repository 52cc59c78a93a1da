// The console API behind the BIOS keyboard and screen.
#include "platform/win32/console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/win32/console_translation.h"

namespace vt {

namespace {

constexpr DWORD kRecords = 64;
// How long the window and cursor as last asked, moved on by our own
// writes, are taken for the console's: each question is a round trip to
// the console (under Wine to its server), and a progress line would ask
// twice. A window that the user resizes meanwhile is seen this much later.
constexpr ULONGLONG kKnownMilliseconds = 100;
constexpr DWORD kTerminalSequences = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
// Text written to the console is held and sent as one write this often,
// or at this size, and before anything that asks the console, writes
// elsewhere on it or waits: each write is a round trip too, and a run
// writes a progress line per data line.
constexpr ULONGLONG kHeldMilliseconds = 100;
constexpr size_t kHeldGlyphs = 16 * 1024;

bool is_console(HANDLE h) {
  DWORD mode;
  return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

void append_glyph(char32_t c, std::wstring* out) {
  if (c < 0x10000) {
    out->push_back(static_cast<wchar_t>(c));
  } else {
    c -= 0x10000;
    out->push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out->push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

struct Win32Console::ConsolePair {
  HANDLE keys = nullptr;
  HANDLE screen = nullptr;
  bool keys_console = false;
  bool screen_console = false;

  // Keyboard.
  DWORD found_mode = 0;
  bool have_found = false;
  bool raw = false;
  std::deque<Key> queue;  // keys decoded and not yet taken
  std::string bytes;      // key bytes from a redirected input, not yet decoded
  bool ended = false;     // the key source reached its end
  HANDLE break_event = nullptr;
  // Ctrl+Break is both a control event, counted here by the handler's
  // thread, and a key record; each one pressed is a key once, whichever of
  // the two arrives first.
  std::atomic<int> signals{0};
  std::atomic<int> ctrl_c{0};
  std::atomic<bool> raw_now{false};  // `raw`, for the handler's thread
  int signals_unmatched = 0;
  int records_unmatched = 0;

  // Screen.
  bool known = false;  // `info` holds the window and cursor
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ULONGLONG known_at = 0;
  bool follows = false;  // our writes move the cursor as `advance` does
  bool resized = false;  // the window changed size since the last answer
  COORD size{0, 0};      // the window's size when last looked at
  CONSOLE_CURSOR_INFO found_cursor{};
  bool cursor_changed = false;
  bool have_shape = false;
  ConsoleCursorShape shape;
  // Text written and not yet sent; the known cursor is already past it.
  // The console control handler's thread sends it too, as the host ends
  // the process.
  std::mutex held_lock;
  std::wstring held;
  std::atomic<bool> holding{false};  // `held` is not empty
  ULONGLONG held_since = 0;

  void enter_raw() {
    if (raw || !keys_console) return;
    if (!have_found) {
      if (!GetConsoleMode(keys, &found_mode)) return;
      have_found = true;
    }
    // Keys as records: no line editing, no echo, Ctrl+C a key; size
    // changes reported. Ctrl+Break stays a signal, which the handler takes.
    DWORD mode = found_mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                  ENABLE_ECHO_INPUT | 0x0200);
    mode |= ENABLE_WINDOW_INPUT;
    if (SetConsoleMode(keys, mode)) {
      raw = true;
      raw_now = true;
    }
  }

  void beep() {
    if (screen_console) {
      send_held();
      DWORD n;
      WriteConsoleW(screen, L"\a", 1, &n, nullptr);
    }
  }

  void take_break_record() {
    if (signals_unmatched > 0) {
      --signals_unmatched;  // already a key
      return;
    }
    ++records_unmatched;
    queue.push_back(Key{0, 0});
  }

  void take_break_signals() {
    for (int n = ctrl_c.exchange(0); n > 0; --n) queue.push_back(Key{0x03, 0x2E});
    for (int n = signals.exchange(0); n > 0; --n) {
      if (records_unmatched > 0) {
        --records_unmatched;
        continue;
      }
      ++signals_unmatched;
      queue.push_back(Key{0, 0});
    }
  }

  // Reads what the console has, without waiting. While keys were
  // awaited the user may have moved the window: it is asked afresh.
  void read_records() {
    known = false;
    INPUT_RECORD rec[kRecords];
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(keys, &count) || count == 0) return;
    if (!ReadConsoleInputW(keys, rec, kRecords, &count)) return;
    for (DWORD i = 0; i < count; ++i) {
      if (rec[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        note_size();
        continue;
      }
      if (rec[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& e = rec[i].Event.KeyEvent;
      ConsoleKey k{e.bKeyDown != FALSE, e.wVirtualKeyCode, e.wVirtualScanCode,
                   static_cast<char16_t>(e.uChar.UnicodeChar), e.dwControlKeyState};
      ConsoleKeyMeaning m = console_key_meaning(k);
      if (m.kind == ConsoleKeyMeaning::kBeep) beep();
      if (m.kind != ConsoleKeyMeaning::kKey) continue;
      if (m.key == Key{0, 0}) {
        take_break_record();
        continue;
      }
      for (WORD r = 0; r < std::max<WORD>(1, e.wRepeatCount); ++r) queue.push_back(m.key);
    }
  }

  // Bytes of a redirected input; false at its end. `wait`: block for them.
  bool read_bytes(bool wait) {
    if (GetFileType(keys) == FILE_TYPE_PIPE && !wait) {
      DWORD avail = 0;
      if (!PeekNamedPipe(keys, nullptr, 0, nullptr, &avail, nullptr)) return false;
      if (avail == 0) return true;
    }
    char buf[256];
    DWORD n = 0;
    if (!ReadFile(keys, buf, sizeof buf, &n, nullptr) || n == 0) return false;
    bytes.append(buf, n);
    return true;
  }

  // Redirected key bytes are CP437, as a redirected output's are.
  void decode_bytes() {
    const KeyInput in{0x7F, false};
    while (!bytes.empty()) {
      KeyEvent e = decode_key(bytes, in, false);
      if (e.kind == KeyEvent::kNeedMore) {
        // A prefix: the rest, if it is there already, else what it is alone.
        const size_t had = bytes.size();
        if (!ended && !read_bytes(false)) ended = true;
        if (bytes.size() > had) continue;
        e = decode_key(bytes, in, true);
      }
      bytes.erase(0, e.used);
      if (e.kind == KeyEvent::kKey) queue.push_back(e.key);
      if (e.kind == KeyEvent::kBeep) beep();
    }
  }

  // The next key; with `block` unset only one that needs no waiting.
  bool next_key(bool block, Key* key) {
    for (;;) {
      take_break_signals();
      if (!queue.empty()) {
        *key = queue.front();
        queue.pop_front();
        return true;
      }
      if (ended) {
        *key = Key{0, 0};
        return true;
      }
      if (!keys || keys == INVALID_HANDLE_VALUE) {
        ended = true;
        continue;
      }
      if (!keys_console) {
        if (block) send_held();
        if (!read_bytes(block)) ended = true;
        decode_bytes();
        if (!block && queue.empty() && !ended) return false;
        continue;
      }
      if (block) send_held();
      HANDLE wait[2] = {keys, break_event};
      DWORD r = WaitForMultipleObjects(2, wait, FALSE, block ? INFINITE : 0);
      if (r == WAIT_TIMEOUT) return false;
      if (r == WAIT_OBJECT_0 + 1) continue;  // the handler queued the break
      if (r != WAIT_OBJECT_0) {
        ended = true;
        continue;
      }
      read_records();
    }
  }

  // A buffer size event also comes when only the buffer changed: the
  // window's own size tells.
  void note_size() {
    known = false;
    CONSOLE_SCREEN_BUFFER_INFO now_info;
    if (!window(&now_info)) return;
    COORD now{static_cast<SHORT>(now_info.srWindow.Right - now_info.srWindow.Left + 1),
              static_cast<SHORT>(now_info.srWindow.Bottom - now_info.srWindow.Top + 1)};
    if (size.X != 0 && (now.X != size.X || now.Y != size.Y)) resized = true;
    size = now;
  }

  // The window and the cursor: as the console last answered, moved on by
  // our own writes, while that answer is recent; else asked afresh.
  bool window(CONSOLE_SCREEN_BUFFER_INFO* out) {
    if (!screen_console) return false;
    const ULONGLONG now = GetTickCount64();
    if (!known || now - known_at >= kKnownMilliseconds) {
      // The console answers for what it was sent.
      send_held();
      if (!GetConsoleScreenBufferInfo(screen, &info)) {
        known = false;
        return false;
      }
      DWORD mode = 0;
      // With terminal sequences on, the wrap waits for the next glyph.
      follows = GetConsoleMode(screen, &mode) && (mode & ENABLE_WRAP_AT_EOL_OUTPUT) != 0 &&
                (mode & kTerminalSequences) == 0;
      known = true;
      known_at = now;
    }
    *out = info;
    return true;
  }

  // Moves the known cursor as the console moves it for written text: CR
  // to the row start, LF to the next row's start, a glyph one place on,
  // wrapping at the row end; below the buffer's last row the buffer
  // scrolls, below the window's the window follows.
  void advance(const std::wstring& text) {
    if (!known) return;
    if (!follows) {
      known = false;
      return;
    }
    COORD& at = info.dwCursorPosition;
    const SHORT width = info.dwSize.X;
    auto next_row = [&] {
      at.X = 0;
      if (at.Y + 1 < info.dwSize.Y) ++at.Y;
    };
    for (wchar_t c : text) {
      if (c == L'\r') {
        at.X = 0;
      } else if (c == L'\n') {
        next_row();
      } else if (c == L'\a' || (c >= 0xDC00 && c <= 0xDFFF)) {
        // The bell moves nothing; a pair of halves is one glyph.
      } else if (++at.X >= width) {
        next_row();
      }
    }
    SMALL_RECT& w = info.srWindow;
    if (at.Y > w.Bottom) {
      const SHORT by = static_cast<SHORT>(at.Y - w.Bottom);
      w.Top = static_cast<SHORT>(w.Top + by);
      w.Bottom = static_cast<SHORT>(w.Bottom + by);
    }
  }

  // Holds the text, the known cursor moved past it as the console will
  // move its own; what was held for long enough, or is large, goes out.
  void write_glyphs(const std::wstring& text) {
    if (text.empty()) return;
    const ULONGLONG now = GetTickCount64();
    bool due;
    {
      std::lock_guard<std::mutex> hold(held_lock);
      if (held.empty()) held_since = now;
      held += text;
      holding = true;
      due = held.size() >= kHeldGlyphs || now - held_since >= kHeldMilliseconds;
    }
    advance(text);
    if (due) send_held();
  }

  // Sends the held text in one write.
  void send_held() {
    if (!holding) return;
    std::lock_guard<std::mutex> hold(held_lock);
    holding = false;
    if (held.empty()) return;
    DWORD n;
    if (!WriteConsoleW(screen, held.data(), static_cast<DWORD>(held.size()), &n, nullptr) ||
        n != held.size()) {
      known = false;
    }
    held.clear();
  }
};

Win32Console::Win32Console(void* keys, void* screen) : con_(std::make_unique<ConsolePair>()) {
  con_->keys = static_cast<HANDLE>(keys);
  con_->screen = static_cast<HANDLE>(screen);
  con_->keys_console = is_console(con_->keys);
  con_->screen_console = is_console(con_->screen);
  con_->break_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

Win32Console::~Win32Console() {
  restore();
  if (con_->break_event) CloseHandle(con_->break_event);
}

void Win32Console::ctrl_c_pressed() {
  if (!con_->raw_now) return;
  ++con_->ctrl_c;
  SetEvent(con_->break_event);
}

void Win32Console::break_pressed() {
  ++con_->signals;
  SetEvent(con_->break_event);
}

bool Win32Console::wait_key() {
  con_->enter_raw();
  con_->note_size();
  for (;;) {
    con_->take_break_signals();
    if (!con_->queue.empty() || con_->ended) return true;
    if (con_->resized) return false;
    if (!con_->keys_console) {
      Key k;
      if (con_->next_key(true, &k)) con_->queue.push_front(k);
      return true;
    }
    con_->send_held();
    HANDLE wait[2] = {con_->keys, con_->break_event};
    DWORD r = WaitForMultipleObjects(2, wait, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0) {
      con_->read_records();
    } else if (r != WAIT_OBJECT_0 + 1) {
      con_->ended = true;
    }
  }
}

ScreenChange Win32Console::take_change() {
  if (!con_->resized) return ScreenChange::kNone;
  con_->resized = false;
  return ScreenChange::kResized;
}

std::string Win32Console::read(Cursor at, size_t count) {
  std::string out(count, ' ');
  con_->send_held();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!con_->window(&info) || at.row < 0 || at.col < 0) return out;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  if (at.col >= width) return out;
  std::wstring cells(std::min<size_t>(count, static_cast<size_t>(width - at.col)), L' ');
  COORD where{static_cast<SHORT>(info.srWindow.Left + at.col),
              static_cast<SHORT>(info.srWindow.Top + at.row)};
  DWORD got = 0;
  if (!ReadConsoleOutputCharacterW(con_->screen, cells.data(), static_cast<DWORD>(cells.size()),
                                   where, &got)) {
    return out;
  }
  for (DWORD i = 0; i < got; ++i) {
    std::optional<uint8_t> b = cp437_from_unicode(cells[i]);
    if (b) out[i] = static_cast<char>(*b);
  }
  return out;
}

bool Win32Console::key_available() {
  con_->enter_raw();
  Key k;
  if (!con_->next_key(false, &k)) return false;
  con_->queue.push_front(k);
  return true;
}

Key Win32Console::read_key() {
  con_->enter_raw();
  Key k;
  con_->next_key(true, &k);
  return k;
}

void Win32Console::flush_typeahead() {
  if (con_->keys_console) FlushConsoleInputBuffer(con_->keys);
  con_->take_break_signals();
  con_->queue.clear();
  con_->bytes.clear();
}

uint8_t Win32Console::flush_and_wait_key() {
  flush_typeahead();
  return read_key().ch;
}

int Win32Console::columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!con_->window(&info)) return 80;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

int Win32Console::rows() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!con_->window(&info)) return 25;
  return info.srWindow.Bottom - info.srWindow.Top + 1;
}

Cursor Win32Console::get_cursor() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!con_->window(&info)) return {24, 0};
  return {std::max(0, info.dwCursorPosition.Y - info.srWindow.Top),
          std::max(0, info.dwCursorPosition.X - info.srWindow.Left)};
}

void Win32Console::set_cursor(Cursor c) {
  con_->send_held();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!con_->window(&info)) return;
  COORD at{static_cast<SHORT>(info.srWindow.Left + std::clamp(c.col, 0, columns() - 1)),
           static_cast<SHORT>(info.srWindow.Top + std::clamp(c.row, 0, rows() - 1))};
  if (SetConsoleCursorPosition(con_->screen, at)) {
    con_->info.dwCursorPosition = at;
  } else {
    con_->known = false;
  }
}

void Win32Console::set_cursor_shape(uint8_t start_line, uint8_t end_line) {
  if (!con_->screen_console) return;
  ConsoleCursorShape shape = console_cursor_shape(start_line, end_line);
  if (con_->have_shape && shape.percent == con_->shape.percent &&
      shape.visible == con_->shape.visible) {
    return;
  }
  con_->send_held();
  if (!con_->cursor_changed) {
    if (!GetConsoleCursorInfo(con_->screen, &con_->found_cursor)) return;
    con_->cursor_changed = true;
  }
  CONSOLE_CURSOR_INFO info{shape.percent, shape.visible ? TRUE : FALSE};
  SetConsoleCursorInfo(con_->screen, &info);
  con_->shape = shape;
  con_->have_shape = true;
}

void Win32Console::write(std::string_view bytes) {
  if (!con_->screen_console) return;
  // Teletype: CR, LF and BEL act, every other byte is its glyph; the
  // console wraps at the row end and scrolls below the bottom row.
  std::wstring text;
  text.reserve(bytes.size());
  for (char ch : bytes) {
    uint8_t b = static_cast<uint8_t>(ch);
    if (b == '\r' || b == '\n' || b == 0x07) {
      text.push_back(static_cast<wchar_t>(b));
    } else {
      append_glyph(cp437_glyph(b), &text);
    }
  }
  con_->write_glyphs(text);
}

void Win32Console::put(Cursor at, std::string_view bytes) {
  con_->send_held();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!con_->window(&info)) return;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  if (at.col >= width || at.row < 0 || at.col < 0) return;
  bytes = bytes.substr(0, static_cast<size_t>(width - at.col));
  std::wstring text;
  for (char ch : bytes) append_glyph(cp437_glyph(static_cast<uint8_t>(ch)), &text);
  COORD where{static_cast<SHORT>(info.srWindow.Left + at.col),
              static_cast<SHORT>(info.srWindow.Top + at.row)};
  DWORD n;
  WriteConsoleOutputCharacterW(con_->screen, text.data(), static_cast<DWORD>(text.size()), where,
                               &n);
}

void Win32Console::scroll_up(int top, int bottom) {
  con_->send_held();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!con_->window(&info) || bottom < top) return;
  const SHORT left = info.srWindow.Left, right = info.srWindow.Right;
  SMALL_RECT area{left, static_cast<SHORT>(info.srWindow.Top + top), right,
                  static_cast<SHORT>(info.srWindow.Top + bottom)};
  SMALL_RECT from = area;
  from.Top = static_cast<SHORT>(area.Top + 1);
  CHAR_INFO blank;
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = info.wAttributes;
  if (from.Top > from.Bottom) {
    // One row: only the blanking.
    DWORD n;
    FillConsoleOutputCharacterW(con_->screen, L' ', right - left + 1, COORD{left, area.Top}, &n);
    return;
  }
  ScrollConsoleScreenBufferW(con_->screen, &from, &area, COORD{left, area.Top}, &blank);
}

void Win32Console::send_held() {
  con_->send_held();
}

void Win32Console::restore() {
  con_->send_held();
  // Whoever has the console next (a program we start) moves its cursor.
  con_->known = false;
  if (con_->raw) {
    con_->raw_now = false;
    SetConsoleMode(con_->keys, con_->found_mode);
    con_->raw = false;
  }
  if (con_->cursor_changed) {
    SetConsoleCursorInfo(con_->screen, &con_->found_cursor);
    con_->cursor_changed = false;
    con_->have_shape = false;
  }
}

}  // namespace vt
