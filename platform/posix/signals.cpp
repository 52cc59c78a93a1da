#include "platform/posix/signals.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>

namespace vt {

namespace {

volatile sig_atomic_t g_terminate = 0;

extern "C" void note_termination(int) {
  g_terminate = 1;
}

// A program starts with each signal either ignored or at its default: a
// handler in force is this process's own (the terminal's, which puts the
// terminal back and ends the process), and is taken over. One that was
// ignored at start stays ignored.
bool ours_to_take(int sig) {
  struct sigaction now {};
  if (::sigaction(sig, nullptr, &now) < 0) return false;
  return (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_IGN;
}

}  // namespace

void take_end_requests() {
  static bool taken = false;
  if (taken) return;
  taken = true;
  if (ours_to_take(SIGHUP)) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGHUP, &ignore, nullptr);
  }
  if (ours_to_take(SIGTERM)) {
    struct sigaction act {};
    act.sa_handler = note_termination;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;  // no restart: a waiting call gives way
    ::sigaction(SIGTERM, &act, nullptr);
  }
}

bool termination_requested() {
  return g_terminate != 0;
}

bool try_again(int err) {
  return err == EINTR && g_terminate == 0;
}

void end_by_termination() {
  if (!g_terminate) return;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTERM, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTERM);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(SIGTERM);
}

bool writable_now(int fd) {
  struct pollfd p = {fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0;
}

}  // namespace vt
