#include "failure/end_sequence.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <utility>

#include "base/catalogue.h"
#include "base/error.h"
#include "base/places.h"
#include "base/reason.h"
#include "convert/journal.h"
#include "failure/put_back.h"
#include "failure/report.h"

namespace vt {

namespace {

// The pause before the key wait, short: keys still coming from before the
// prompt are discarded with the type-ahead after it.
constexpr unsigned kKeyPromptPause = 50;  // milliseconds

// A failing close is an error in its own right: reported, and the files
// that remain are closed after it. The failing file is already released,
// so every round leaves one file fewer; the bound only guards against a
// file service that breaks that promise.
void close_all_files(EndState& state) {
  if (state.files == nullptr) return;
  StatementPlace at(kEndClose);
  size_t rounds = state.files->open_count() + 1;
  for (size_t i = 0; i < rounds; ++i) {
    try {
      state.files->close_all();
      return;
    } catch (const Error& error) {
      state.files->drop_selection();
      report_as_current(state.dos, state.error_code, error);
    }
  }
}

// A step of the end that an error interrupts (a critical error or a trap
// met on the way) reports that error and is tried once more, so that what
// start-up changed is still put back and the run ends.
template <class Step>
void end_step(EndState& state, uint16_t site, const Step& step) {
  StatementPlace at(site);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      step();
      return;
    } catch (const Error& error) {
      if (state.files != nullptr) state.files->drop_selection();
      report_as_current(state.dos, state.error_code, error);
    }
  }
}

// Whether the end sequence waits for a key after `code`. A run the host
// asked to end ends without waiting.
bool wants_key_prompt(uint16_t code, ConsoleFlags flags) {
  return code != 0 && code != kCodeTerminated && code < 0x9800 && !flags.stdin_redirected &&
         !flags.stdout_redirected;
}

// The data is safe before anything goes to standard output, which may be
// slow or stalled: the put-back first, then the report and its line.
// The journal ends with an end before the input was cut, or after a whole
// put-back: the input is then as it was. Otherwise it stays, with its
// record of the cut, for the next run to finish from (convert/journal.h).
void end_failure(EndState& state) {
  PutBack outcome = PutBack::kNothing;
  if (state.handover != nullptr) {
    // The put-back may meet errors of its own: the failure keeps its reason.
    std::optional<Reason> reason;
    try {
      if (const Reason* r = reason_of(*state.failure)) reason = *r;
    } catch (const std::bad_alloc&) {
    }
    {
      StatementPlace at(kEndPutBack);
      if (state.files != nullptr) {
        outcome = put_back_input(state.dos, *state.files, *state.handover);
      }
      const std::optional<InputKeeping>& keeping = state.handover->keeping();
      bool opened = keeping && keeping->opened;
      if (journal_ends_with(*state.handover, put_back_whole(outcome), opened)) {
        release_journal(state.dos, *state.handover);
      }
    }
    if (reason) keep_reason(*state.failure, std::move(*reason));
  }
  report_as_current(state.dos, state.error_code, *state.failure);
  if (outcome == PutBack::kNothing) return;
  try {
    report_put_back(state.dos, outcome, *state.handover->keeping());
  } catch (const Error& error) {
    report_as_current(state.dos, state.error_code, error);
  }
}

void key_prompt(Dos& dos) {
  console_out(dos, "\r\n");
  console_out(dos, catalogue_text(kKeyHitAnyKey));
  dos.delay(kKeyPromptPause);
  dos.flush_and_wait_key();
  console_out(dos, "\r\n");
}

}  // namespace

EndState end_state_of(Runtime& rt) {
  EndState end{rt.dos, rt.flags, rt.error_code, &rt.files, rt.start_vectors, rt.start_break_check};
  end.handover = &rt.handover;
  return end;
}

uint8_t exit_status(uint16_t code) {
  if (code == 0) return 0;
  if (error_class(code) == 0x00) return static_cast<uint8_t>(code);
  return 255;
}

void report_as_current(Dos& dos, uint16_t& error_code, const Error& error) {
  // Reporting asks for no memory; should the host fail it anyway, that
  // failure names the report.
  StatementPlace at(kEndReport);
  Error current = error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    error_code = current.code;
    try {
      report_error(dos, current);
      return;
    } catch (const Error& next) {
      current = next;
    }
  }
  error_code = current.code;
}

void end_sequence(EndState& state) {
  // From here a request to end the run is only noted: it must not cut
  // the put-back short, and it spares the key prompt.
  if (state.end_request != nullptr) state.end_request->ending = true;
  if (state.failure) end_failure(state);
  close_all_files(state);
  // The input stays locked until its rewrite is on its way to the disk. A
  // close that fails releases the handle all the same.
  end_step(state, kEndUnlock, [&] {
    if (state.handover == nullptr) return;
    // One at a time, each let go before its close: a close that an error
    // interrupts releases its handle all the same, and the step, tried
    // again, goes on with the next.
    Handover& held = *state.handover;
    for (;;) {
      std::optional<uint16_t> handle = held.take_input();
      if (!handle) handle = held.take_backup();
      if (!handle) {
        std::optional<HeldJournal> journal = held.take_journal();
        if (journal) handle = journal->handle;
      }
      if (!handle) return;
      state.dos.close(*handle);
    }
  });
  end_step(state, kEndKeyPrompt, [&] {
    bool asked_to_end = state.end_request != nullptr && state.end_request->asked;
    if (!asked_to_end && wants_key_prompt(state.error_code, state.flags)) key_prompt(state.dos);
  });
  end_step(state, kEndBreakCheck, [&] {
    if (state.start_break_check) state.dos.set_break_check(*state.start_break_check);
  });
  end_step(state, kEndVectors, [&] {
    if (state.start_vectors) state.dos.set_vectors(*state.start_vectors);
  });
  terminate_run(state.dos, exit_status(state.error_code));
}

void terminate_run(Dos& dos, uint8_t status) {
  dos.terminate(status);
  // The call through the interface hides that it never comes back.
  std::abort();
}

}  // namespace vt
