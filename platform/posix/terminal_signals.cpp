// The terminal's part of the process-wide signal handling: every live
// terminal is put back as found when a signal ends or stops the process,
// and a resize or a continue after a stop is noted for the next call.
#include "platform/posix/terminal_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string_view>

#include "platform/posix/screen_model.h"

namespace vt {
namespace {

constexpr int kMaxTerminals = 8;

std::atomic<LiveTerminal*> g_live[kMaxTerminals];

// Host events, set by their handlers; the pipe wakes a key wait.
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
int g_wake[2] = {-1, -1};

void write_all(int fd, const char* data, size_t size) {
  if (fd < 0) return;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) return;
    } else {
      return;  // the screen is gone; its output with it
    }
  }
}

extern "C" void restore_and_reraise(int sig) {
  restore_terminals();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);  // delivered, with the default action, when the handler returns
}

void wake() {
  if (g_wake[1] >= 0) {
    const char b = 0;
    (void)!::write(g_wake[1], &b, 1);
  }
}

extern "C" void note_resize(int) {
  const int saved_errno = errno;
  g_resized = 1;
  wake();
  errno = saved_errno;
}

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  ::sigaction(sig, &act, nullptr);
}

extern "C" void stop_politely(int);

// Continued after a stop: the terminal is taken again at the next call.
extern "C" void note_continue(int) {
  const int saved_errno = errno;
  set_handler(SIGTSTP, stop_politely);
  g_continued = 1;
  wake();
  errno = saved_errno;
}

// A stop puts the terminal back as found first; the stop itself is the
// default action, delivered when this handler returns.
extern "C" void stop_politely(int sig) {
  const int saved_errno = errno;
  for (std::atomic<LiveTerminal*>& slot : g_live) {
    if (LiveTerminal* l = slot.load()) {
      if (l->raw) l->stopped_raw = 1;
    }
  }
  restore_terminals();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
  errno = saved_errno;
}

bool left_as_default(int sig) {
  struct sigaction now {};
  if (::sigaction(sig, nullptr, &now) < 0) return false;
  return !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL;
}

}  // namespace

void watch_terminal(LiveTerminal* l) {
  for (std::atomic<LiveTerminal*>& slot : g_live) {
    LiveTerminal* empty = nullptr;
    if (slot.compare_exchange_strong(empty, l)) break;
  }
  static const bool at_exit = [] { return ::atexit(restore_terminals) == 0; }();
  (void)at_exit;
}

void unwatch_terminal(LiveTerminal* l) {
  for (std::atomic<LiveTerminal*>& slot : g_live) {
    LiveTerminal* mine = l;
    if (slot.compare_exchange_strong(mine, nullptr)) break;
  }
}

bool events_waiting() {
  return g_resized || g_continued;
}

bool take_resized() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

bool take_continued() {
  if (!g_continued) return false;
  g_continued = 0;
  return true;
}

int wake_fd() {
  return g_wake[0];
}

void send_out(LiveTerminal* l) {
  if (l->out.empty()) return;
  write_all(l->screen_fd, l->out.data(), l->out.size());
  l->out.clear();
}

// Async-signal-safe apart from the held output, which is sent only when no
// call is under way (at exit, or from a signal that came between calls).
void put_back(LiveTerminal* l) {
  const int saved_errno = errno;
  if (!l->busy) send_out(l);
  if (l->styled) {
    const std::string_view d = cursor_default_bytes();
    write_all(l->screen_fd, d.data(), d.size());
    l->styled = 0;
  }
  if (l->raw) {
    while (::tcsetattr(l->keys_fd, TCSANOW, &l->found) < 0 && errno == EINTR) {
    }
    l->raw = 0;
  }
  errno = saved_errno;
}

// Restores every live terminal; for signal handlers and exit paths.
void restore_terminals() {
  for (std::atomic<LiveTerminal*>& slot : g_live) {
    if (LiveTerminal* l = slot.load()) put_back(l);
  }
}

// Signals that end the run by default would leave the terminal raw, and a
// stop would leave it raw for the shell. Those the user or the program set
// otherwise are left alone (a shell without job control ignores the stop
// signals); SIGINT is the program's own (Ctrl+C reaches raw mode as a byte
// anyway).
void install_signal_handlers() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    if (!left_as_default(sig)) continue;
    struct sigaction act {};
    act.sa_handler = restore_and_reraise;
    sigemptyset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
  }
  if (g_wake[0] < 0 && ::pipe(g_wake) == 0) {
    for (int fd : g_wake) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
  if (left_as_default(SIGWINCH)) set_handler(SIGWINCH, note_resize);
  if (left_as_default(SIGTSTP)) {
    set_handler(SIGTSTP, stop_politely);
    if (left_as_default(SIGCONT)) set_handler(SIGCONT, note_continue);
  }
}

void drain_wake() {
  char buf[64];
  while (g_wake[0] >= 0 && ::read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace vt
