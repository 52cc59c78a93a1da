// The terminal as keyboard and screen: termios raw mode, key decoding and
// the screen model's bytes, with the terminal put back on every way out.
#include "platform/posix/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include "platform/keys.h"
#include "platform/posix/escapes.h"
#include "platform/posix/screen_model.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal_signals.h"

namespace vt {

namespace {

constexpr int kEscWaitMs = 50;      // a lone Esc is Esc after this
constexpr int kReportWaitMs = 200;  // answer to the cursor position query
constexpr size_t kFlushAt = 4096;   // held screen output sent beyond this
constexpr int64_t kHeldMs = 100;    // nor held longer than this, so progress shows
// Calls that add output between looks at the clock. Nothing that waits
// holds output (a key wait, a host file call and another program send it
// first), so only a stretch of steady output meets this.
constexpr unsigned kClockEvery = 16;
// Terminals that cannot place the cursor, by their names.
bool teletype_by_name() {
  const char* term = ::getenv("TERM");
  if (term == nullptr || *term == '\0') return true;
  const std::string_view name(term);
  return name == "dumb" || name == "emacs";
}

int64_t now_ms() {
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A clock of a few milliseconds' grain, cheaper to read, for how long
// output was held.
int64_t coarse_ms() {
#if defined(CLOCK_MONOTONIC_COARSE)
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
#else
  return now_ms();
#endif
}

bool same_terminal(int a, int b) {
  if (a < 0 || b < 0 || !::isatty(a) || !::isatty(b)) return false;
  struct stat sa, sb;
  if (::fstat(a, &sa) < 0 || ::fstat(b, &sb) < 0) return false;
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

}  // namespace

struct Terminal::Tty {
  LiveTerminal live;

  // Keyboard.
  bool have_found = false;  // `live.found` holds the modes found
  KeyInput input;
  std::string in;  // bytes read and not yet decoded
  std::optional<Key> waiting;
  bool ended = false;  // the key source reached its end
  // Bytes queued while the terminal was cooked, still to come: its line
  // end (LF, made from the Enter key's CR) stands for Enter.
  size_t cooked = 0;
  ScreenChange change = ScreenChange::kNone;  // not yet answered

  // Screen.
  ScreenModel model;
  bool screen_known = false;  // size and cursor learnt since the last restore
  bool first_look = true;
  bool can_query = false;
  bool teletype = false;  // no cursor placing: no escape sequences at all
  int query_fd = -1;      // where the cursor report is read, when not the keys
  int own_tty = -1;       // the terminal opened for that
  std::string shape;      // cursor style last sent

  enum class Fill { kGot, kTimeout, kEnd, kEvent };

  int64_t held_since = 0;  // when the oldest held byte came
  unsigned adds = 0;       // calls that added output since the clock was read

  void flush() {
    model.settle(&live.out);
    send_out(&live);
    held_since = 0;
  }

  // Host events since the last look: after a stop the terminal is taken
  // again, and the screen is measured again at the next look.
  void take_events() {
    if (take_continued()) {
      if (live.stopped_raw) {
        live.stopped_raw = 0;
        enter_raw();
      }
      shape.clear();
      screen_known = false;
      change = ScreenChange::kLost;
    }
    if (take_resized()) {
      screen_known = false;
      if (change == ScreenChange::kNone) change = ScreenChange::kResized;
    }
  }
  void maybe_flush() {
    if (live.out.empty()) return;
    if (live.out.size() >= kFlushAt) {
      flush();
      return;
    }
    if (held_since == 0) {
      held_since = coarse_ms();
      adds = 0;
    } else if (++adds % kClockEvery == 0 && coarse_ms() - held_since >= kHeldMs) {
      flush();
    }
  }

  void enter_raw() {
    if (live.raw || live.keys_fd < 0) return;
    // Read each time: the modes may have been changed while it was put back.
    if (::tcgetattr(live.keys_fd, &live.found) < 0) return;
    if (live.found.c_lflag & ICANON) {
      // What a cooked terminal queued is whole lines (the line being typed
      // follows them uncounted, and holds no line end).
      int queued = 0;
      if (::ioctl(live.keys_fd, FIONREAD, &queued) == 0 && queued > 0) {
        cooked = static_cast<size_t>(queued);
      }
    }
    if (!have_found) {
      have_found = true;
      const uint8_t erase = live.found.c_cc[VERASE];
      const bool usable =
          erase != _POSIX_VDISABLE && erase != 0x1B && (erase < 0x20 || erase == 0x7F);
      input.erase = usable ? erase : 0x7F;
    }
    struct termios raw = live.found;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Output modes stay as found: the screen bytes do not depend on them,
    // and anything else written to the terminal stays right.
    install_signal_handlers();
    live.raw = 1;  // first, so a signal during the change still puts it back
    while (::tcsetattr(live.keys_fd, TCSANOW, &raw) < 0) {
      if (errno != EINTR) {
        live.raw = 0;
        return;
      }
    }
  }

  // Waits up to `timeout_ms` (-1: for ever) for key bytes and reads them.
  // With `events` set a host event ends the wait too.
  Fill fill(int timeout_ms, bool events = false) {
    if (live.keys_fd < 0) return Fill::kEnd;
    const int64_t deadline = timeout_ms < 0 ? 0 : now_ms() + timeout_ms;
    for (;;) {
      if (events && events_waiting()) return Fill::kEvent;
      int wait = -1;
      if (timeout_ms >= 0) wait = static_cast<int>(std::max<int64_t>(0, deadline - now_ms()));
      struct pollfd p[2] = {{live.keys_fd, POLLIN, 0}, {wake_fd(), POLLIN, 0}};
      const int r = ::poll(p, wake_fd() >= 0 ? 2 : 1, wait);
      // A run asked to end waits for no more keys.
      if (r < 0 && errno == EINTR && termination_requested()) return Fill::kEnd;
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) return Fill::kTimeout;
      if (r < 0) return Fill::kEnd;
      if (wake_fd() >= 0 && (p[1].revents & POLLIN)) drain_wake();
      if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[256];
      const ssize_t n = ::read(live.keys_fd, buf, sizeof buf);
      if (n > 0) {
        // A teletype's Enter comes as a line feed too: the shell buffer of an
        // editor sends each line so, and has no other way to end one.
        const ssize_t as_lines = teletype ? n : std::min<ssize_t>(n, cooked);
        for (ssize_t i = 0; i < as_lines; ++i) {
          if (buf[i] == '\n') buf[i] = '\r';
        }
        cooked -= std::min<size_t>(cooked, static_cast<size_t>(n));
        in.append(buf, static_cast<size_t>(n));
        return Fill::kGot;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return Fill::kEnd;
    }
  }

  // The next key; with `block` unset only when one can be had without
  // waiting for the user. The end of the key source reads as Ctrl-Break, so
  // a wait for a key cannot hang on a terminal that is gone.
  bool next_key(bool block, Key* key) {
    if (waiting) {
      *key = *waiting;
      waiting.reset();
      return true;
    }
    for (;;) {
      if (ended) {
        *key = {0x00, 0x00};
        return true;
      }
      if (in.empty()) {
        const Fill f = fill(block ? -1 : 0, true);
        if (f == Fill::kEnd) ended = true;
        if (f == Fill::kTimeout) return false;
        if (f == Fill::kEvent) {
          // A key wait goes on through a resize or a stop; the caller that
          // cares asks for the change.
          take_events();
          if (!block) return false;
        }
        continue;
      }
      KeyEvent e = decode_key(in, input, false);
      if (e.kind == KeyEvent::kNeedMore) {
        const Fill f = fill(kEscWaitMs);
        if (f == Fill::kGot) continue;
        e = decode_key(in, input, true);
      }
      in.erase(0, e.used);
      if (e.kind == KeyEvent::kKey) {
        *key = e.key;
        return true;
      }
      if (e.kind == KeyEvent::kBeep) {
        live.out.push_back('\a');
        flush();
      }
    }
  }

  void learn_screen() {
    if (screen_known) return;
    screen_known = true;
    struct winsize ws {};
    if (live.screen_fd >= 0 && ::ioctl(live.screen_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
        ws.ws_row > 0) {
      model.columns = ws.ws_col;
      model.rows = ws.ws_row;
    } else {
      model.columns = 80;
      model.rows = 25;
    }
    Cursor at;
    if (!teletype && can_query && ask_cursor(&at)) {
      model.cursor = at;
      model.row_known = true;
    } else {
      // Unknown: assume the bottom row of a used terminal at first, and
      // after a program ran, the start of the row the model last held.
      model.cursor = {first_look ? model.rows - 1 : model.cursor.row, 0};
      model.row_known = false;
    }
    first_look = false;
    model.cursor.row = std::clamp(model.cursor.row, 0, model.rows - 1);
    model.cursor.col = std::clamp(model.cursor.col, 0, model.columns - 1);
  }

  bool ask_cursor(Cursor* at) {
    if (query_fd >= 0) return ask_cursor_aside(at);
    enter_raw();
    if (!live.raw) return false;
    live.out += esc::kAskCursor;
    flush();
    const int64_t deadline = now_ms() + kReportWaitMs;
    for (;;) {
      if (take_cursor_report(&in, at)) return true;
      const int64_t left = deadline - now_ms();
      if (left <= 0 || fill(static_cast<int>(left)) != Fill::kGot) break;
    }
    no_answer();
    return false;
  }

  // A terminal that does not answer where its cursor is cannot be trusted
  // to place it either: it is written to as a teletype from now on.
  void no_answer() {
    can_query = false;
    teletype = true;
    model.teletype = true;
  }

  // Keys come from elsewhere (a redirected standard input): the report is
  // read from the terminal itself, made raw for the question only. What
  // else it holds was typed at a terminal that is not the keyboard here.
  bool ask_cursor_aside(Cursor* at) {
    struct termios found {};
    if (::tcgetattr(query_fd, &found) < 0) return false;
    struct termios raw = found;
    raw.c_lflag &= ~(ECHO | ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(query_fd, TCSANOW, &raw) < 0) return false;
    live.out += esc::kAskCursor;
    flush();
    std::string got;
    bool answered = false;
    const int64_t deadline = now_ms() + kReportWaitMs;
    while (!(answered = take_cursor_report(&got, at))) {
      const int64_t left = deadline - now_ms();
      struct pollfd p = {query_fd, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buf[64];
      const ssize_t n = ::read(query_fd, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    while (::tcsetattr(query_fd, TCSANOW, &found) < 0 && errno == EINTR) {
    }
    if (!answered) no_answer();
    return answered;
  }
};

Terminal::Terminal(int keys_fd, int screen_fd, bool utf8) : tty_(std::make_unique<Tty>()) {
  tty_->live.keys_fd = keys_fd;
  tty_->live.screen_fd = screen_fd;
  tty_->input.utf8 = utf8;
  tty_->model.utf8 = utf8;
  tty_->teletype = screen_fd >= 0 && teletype_by_name();
  tty_->model.teletype = tty_->teletype;
  tty_->can_query = !tty_->teletype && same_terminal(keys_fd, screen_fd);
  if (!tty_->teletype && !tty_->can_query && screen_fd >= 0 && ::isatty(screen_fd)) {
    // Keys come from elsewhere: the terminal is asked through a handle of
    // its own, opened by its name.
    char name[256];
    const int fd = ::ttyname_r(screen_fd, name, sizeof name) == 0
                       ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)
                       : -1;
    if (fd >= 0 && same_terminal(fd, screen_fd)) {
      tty_->own_tty = tty_->query_fd = fd;
      tty_->can_query = true;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  // Stops and resizes are met from the start, raw or not.
  install_signal_handlers();
  watch_terminal(&tty_->live);
}

Terminal::~Terminal() {
  restore();
  if (tty_->own_tty >= 0) ::close(tty_->own_tty);
  unwatch_terminal(&tty_->live);
}

bool Terminal::key_available() {
  TerminalBusy busy(tty_->live);
  if (tty_->waiting) return true;
  tty_->enter_raw();
  Key k;
  if (!tty_->next_key(false, &k)) return false;
  tty_->waiting = k;
  return true;
}

bool Terminal::wait_key() {
  TerminalBusy busy(tty_->live);
  tty_->enter_raw();
  tty_->flush();
  for (;;) {
    tty_->take_events();
    if (tty_->change != ScreenChange::kNone) return false;
    if (tty_->waiting) return true;
    Key k;
    if (tty_->next_key(false, &k)) {
      tty_->waiting = k;
      return true;
    }
    if (tty_->change != ScreenChange::kNone) return false;
    if (tty_->fill(-1, true) == Tty::Fill::kEnd) tty_->ended = true;
  }
}

ScreenChange Terminal::take_change() {
  TerminalBusy busy(tty_->live);
  tty_->take_events();
  const ScreenChange change = tty_->change;
  tty_->change = ScreenChange::kNone;
  return change;
}

std::string Terminal::read(Cursor at, size_t count) {
  TerminalBusy busy(tty_->live);
  return tty_->model.read(at, count);
}

bool Terminal::teletype() {
  TerminalBusy busy(tty_->live);
  tty_->learn_screen();
  return tty_->teletype;
}

Key Terminal::read_key() {
  TerminalBusy busy(tty_->live);
  tty_->enter_raw();
  tty_->flush();
  Key k;
  tty_->next_key(true, &k);
  return k;
}

void Terminal::flush_typeahead() {
  TerminalBusy busy(tty_->live);
  if (tty_->live.keys_fd >= 0 && ::isatty(tty_->live.keys_fd))
    ::tcflush(tty_->live.keys_fd, TCIFLUSH);
  tty_->in.clear();
  tty_->cooked = 0;
  tty_->waiting.reset();
}

uint8_t Terminal::flush_and_wait_key() {
  flush_typeahead();
  return read_key().ch;
}

int Terminal::columns() {
  TerminalBusy busy(tty_->live);
  tty_->learn_screen();
  return tty_->model.columns;
}

int Terminal::rows() {
  TerminalBusy busy(tty_->live);
  tty_->learn_screen();
  return tty_->model.rows;
}

Cursor Terminal::get_cursor() {
  TerminalBusy busy(tty_->live);
  tty_->learn_screen();
  return tty_->model.cursor;
}

void Terminal::set_cursor(Cursor c) {
  TerminalBusy busy(tty_->live);
  tty_->learn_screen();
  tty_->model.move(c, &tty_->live.out);
  tty_->maybe_flush();
}

void Terminal::set_cursor_shape(uint8_t start_line, uint8_t end_line) {
  TerminalBusy busy(tty_->live);
  tty_->learn_screen();
  if (tty_->live.screen_fd < 0 || tty_->teletype) return;
  std::string bytes = cursor_shape_bytes(start_line, end_line);
  if (bytes == tty_->shape) return;
  tty_->live.out += bytes;
  tty_->shape = std::move(bytes);
  tty_->live.styled = 1;
  tty_->maybe_flush();
}

void Terminal::write(std::string_view bytes) {
  TerminalBusy busy(tty_->live);
  // Continued while busy: the terminal is taken again before more is shown.
  if (events_waiting()) tty_->take_events();
  tty_->learn_screen();
  tty_->model.write(bytes, &tty_->live.out);
  tty_->maybe_flush();
}

void Terminal::put(Cursor at, std::string_view bytes) {
  TerminalBusy busy(tty_->live);
  tty_->learn_screen();
  tty_->model.put(at, bytes, &tty_->live.out);
  tty_->maybe_flush();
}

void Terminal::scroll_up(int top, int bottom) {
  TerminalBusy busy(tty_->live);
  tty_->learn_screen();
  tty_->model.scroll_up(top, bottom, &tty_->live.out);
  tty_->maybe_flush();
}

void Terminal::flush() {
  TerminalBusy busy(tty_->live);
  tty_->flush();
}

void Terminal::restore() {
  {
    TerminalBusy busy(tty_->live);
    tty_->flush();
  }
  put_back(&tty_->live);
  tty_->shape.clear();
  // Another program may use the terminal now: learn the cursor afresh.
  tty_->screen_known = false;
}

}  // namespace vt
