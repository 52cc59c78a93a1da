// The one end sequence of every run: close all files, the key prompt,
// put back what start-up changed, terminate.
#ifndef VORTELAN_FAILURE_END_SEQUENCE_H_
#define VORTELAN_FAILURE_END_SEQUENCE_H_

#include <cstdint>
#include <optional>

#include "base/error.h"
#include "convert/runtime.h"
#include "failure/traps.h"
#include "platform/dos.h"
#include "textfile/text_files.h"

namespace vt {

// What the end sequence works on. A refusal at start-up comes before the
// files exist and before everything was changed, so parts may be missing.
struct EndState {
  Dos& dos;
  ConsoleFlags flags;
  uint16_t& error_code;  // the current error code
  TextFiles* files = nullptr;
  std::optional<Vectors> start_vectors;   // once the program's handlers are in
  std::optional<bool> start_break_check;  // once checking was switched off
  // The error that ends the run, reported by the end sequence after the
  // input is put back; none for the normal end, or when it was reported.
  std::optional<Error> failure;
  // What the run's steps hand over: its locks and journal, closed after
  // the files, and what the put-back needs.
  Handover* handover = nullptr;
  EndRequest* end_request = nullptr;  // once the program's handlers are in
};

EndState end_state_of(Runtime& rt);

[[noreturn]] void end_sequence(EndState& state);

// Makes `error` the current error and reports it. An error raised while the
// report is written (a critical error or a trap on the way to standard
// output) is an error in its own right: it becomes the current error and is
// reported in turn, once, so the run still reaches its end.
void report_as_current(Dos& dos, uint16_t& error_code, const Error& error);

// Ends the run with `status` through DOS.
[[noreturn]] void terminate_run(Dos& dos, uint8_t status);

}  // namespace vt

#endif  // VORTELAN_FAILURE_END_SEQUENCE_H_
