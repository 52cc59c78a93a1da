// The terminal's part of the process-wide signal handling, apart from the
// terminal itself: the terminals to put back when a signal ends or stops
// the process, and the host events (a resize, a continue after a stop) that
// the next call takes. platform/posix/signals.h holds the run's own answers
// to the requests to end it.
#ifndef VORTELAN_PLATFORM_POSIX_TERMINAL_SIGNALS_H_
#define VORTELAN_PLATFORM_POSIX_TERMINAL_SIGNALS_H_

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <string>

namespace vt {

// What a signal handler needs to put a terminal back. Touched from handlers
// only through async-signal-safe calls.
struct LiveTerminal {
  int keys_fd = -1;
  int screen_fd = -1;
  struct termios found {};
  volatile sig_atomic_t raw = 0;          // `found` must be put back
  volatile sig_atomic_t styled = 0;       // the cursor style was changed
  volatile sig_atomic_t busy = 0;         // inside a call: `out` may be changing
  volatile sig_atomic_t stopped_raw = 0;  // raw when the program was stopped
  std::string out;                        // screen output held back
};

// Handlers for the signals that would leave a terminal raw (those the user
// or the program set otherwise are left alone), once per process.
void install_signal_handlers();
// `l` is put back by the handlers and at exit from now on, until unwatched.
void watch_terminal(LiveTerminal* l);
void unwatch_terminal(LiveTerminal* l);
// Sends the held screen output of `l`.
void send_out(LiveTerminal* l);
// `l` as it was found: output sent, cursor style and modes back.
void put_back(LiveTerminal* l);
// Every watched terminal put back; for signal handlers and exit paths.
void restore_terminals();

// A resize or a continue came since it was last taken.
bool events_waiting();
bool take_resized();
bool take_continued();
// The read end of the pipe that wakes a key wait at such an event (-1
// without one), and its bytes taken away.
int wake_fd();
void drain_wake();

// Marks a call under way, for `put_back` from a signal handler.
class TerminalBusy {
 public:
  explicit TerminalBusy(LiveTerminal& l) : l_(l), was_(l.busy) {
    l_.busy = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~TerminalBusy() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    l_.busy = was_;
  }
  TerminalBusy(const TerminalBusy&) = delete;
  TerminalBusy& operator=(const TerminalBusy&) = delete;

 private:
  LiveTerminal& l_;
  sig_atomic_t was_;
};

}  // namespace vt

#endif  // VORTELAN_PLATFORM_POSIX_TERMINAL_SIGNALS_H_
