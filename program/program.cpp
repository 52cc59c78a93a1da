#include "program/program.h"

#include <optional>

#include "base/error.h"
#include "base/places.h"
#include "failure/end_sequence.h"
#include "failure/startup.h"

namespace vt {

namespace {

// A refusal (or a missing string space) before the run-time state exists:
// reported, and ended with what start-up had changed so far.
[[noreturn]] void end_start_up(Dos& dos, StartState& start, const Error& error) {
  uint16_t code = error.code;
  report_as_current(dos, code, error);
  EndState end{dos, start.flags, code, nullptr, start.start_vectors, start.start_break_check};
  end.end_request = start.end_request.get();
  end_sequence(end);
}

}  // namespace

void run_program(Dos& dos, const Statements& statements) {
  StartState start;
  // Without the reserve nothing can be thrown: the run ends here, before
  // anything has been changed or asked of the machine.
  if (!hold_memory_reserve()) {
    end_start_up(dos, start, Error{kErrOutOfMemory, {kStatementSegment, kStartReserve}});
  }
  try {
    start_up(dos, start);
  } catch (const Error& error) {
    end_start_up(dos, start, error);
  }

  std::optional<Runtime> runtime;
  try {
    StatementPlace at(kStartRuntime);
    runtime.emplace(dos, start.version, start.flags, start.string_space);
    runtime->start_vectors = *start.start_vectors;
    runtime->own_vectors = start.own_vectors;
    runtime->start_break_check = *start.start_break_check;
  } catch (const Error& error) {
    end_start_up(dos, start, error);
  }
  Runtime& rt = *runtime;
  std::optional<Error> failure;
  try {
    statements(rt);
    rt.error_code = 0;
  } catch (const Error& error) {
    rt.error_code = error.code;
    // The statement under way is dropped: its channel returns to the console.
    rt.files.drop_selection();
    failure = error;
  }
  EndState end = end_state_of(rt);
  end.failure = failure;
  end.end_request = start.end_request.get();
  end_sequence(end);
}

}  // namespace vt
