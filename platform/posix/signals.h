// A run's own answers to the host's requests to end it: a hang-up (the
// terminal closed) lets the run go on to its end, and a termination request
// (SIGTERM) is noted, so that the run ends through its end sequence and
// then by that signal.
#ifndef VORTELAN_PLATFORM_POSIX_SIGNALS_H_
#define VORTELAN_PLATFORM_POSIX_SIGNALS_H_

namespace vt {

// From now on, for the signals that were not ignored at start: SIGHUP is
// ignored (the interpreter inherits that), SIGTERM is noted.
// The note interrupts a call that waits (no restart), so that a wait on a
// stalled output or for a key gives way.
void take_end_requests();

// A termination request has come.
bool termination_requested();

// Whether a host call that failed with `err` is made again: one that a
// signal interrupted is, until a termination request is noted; from then
// on a read or write that blocks gives way, so the run can end.
bool try_again(int err);

// Ends the process by the noted termination request, with the signal's
// default action; returns when none was noted.
void end_by_termination();

// Whether `fd` takes a write without waiting, for output after a
// termination request, which must not wait on a reader that never comes.
bool writable_now(int fd);

}  // namespace vt

#endif  // VORTELAN_PLATFORM_POSIX_SIGNALS_H_
