// What the two real machines carry alike, once, so that each machine file
// shows only what differs on its host: the fixed answers of a process, the
// vectors, the refusal, the critical-error half of a host call, and the
// keyboard and screen handed on to the machine's terminal or console.
//
// `Machine` (PosixDos or Win32Dos) derives from RealDos<Machine> and gives
// it `screen()`, its terminal or console, and `before_key()`, what must be
// done before a keyboard call may wait.
#ifndef VORTELAN_PLATFORM_REAL_DOS_H_
#define VORTELAN_PLATFORM_REAL_DOS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/critical_answer.h"
#include "platform/dos.h"
#include "platform/dos_failure.h"

namespace vt {

// What a host call works on, as far as both machines answer its failure:
// what the critical-error event says of it and which answers of the
// handler it can take. Each machine adds where on its host.
struct HostCall {
  bool writing = false;
  bool ignorable = true;  // Ignore makes sense (there is no handle to invent)
  bool retryable = true;
  uint16_t ignore_value = 0;  // the answer when the handler says Ignore
};

template <class Machine>
class RealDos : public Dos {
 public:
  // ---- Process ------------------------------------------------------------
  DosVersion version() override { return {5, 0}; }
  DosResult resize_memory(uint16_t) override { return {}; }
  size_t data_segment_room() override { return 0xF000; }
  size_t string_space_available() override { return 1 << 20; }
  Vectors get_vectors() override { return vectors_; }
  DosResult set_vectors(Vectors v) override {
    vectors_ = std::move(v);
    return {};
  }

  // ---- Files and devices --------------------------------------------------
  uint8_t extended_error() override { return extended_; }

  // ---- Console and BIOS keyboard ------------------------------------------
  void flush_typeahead() override { screen().flush_typeahead(); }
  bool key_available() override {
    self().before_key();
    return screen().key_available();
  }
  Key read_key() override {
    self().before_key();
    return screen().read_key();
  }

  // ---- BIOS video and the text screen -------------------------------------
  int screen_columns() override { return screen().columns(); }
  int screen_rows() override { return screen().rows(); }
  bool monochrome() override { return false; }
  Cursor get_cursor() override { return screen().get_cursor(); }
  void set_cursor(Cursor c) override { screen().set_cursor(c); }
  void set_cursor_shape(uint8_t start_line, uint8_t end_line) override {
    screen().set_cursor_shape(start_line, end_line);
  }
  void screen_write(std::string_view bytes) override { screen().write(bytes); }
  void screen_put(Cursor at, std::string_view bytes) override { screen().put(at, bytes); }
  void scroll_up(int top, int bottom) override { screen().scroll_up(top, bottom); }

  // ---- The screen on a multitasking host ----------------------------------
  bool wait_key() override {
    self().before_key();
    return screen().wait_key();
  }
  ScreenChange screen_change() override { return screen().take_change(); }
  std::string screen_read(Cursor at, size_t count) override { return screen().read(at, count); }

 protected:
  // A call refused without asking the host: `error`, which 59h reports too
  // unless `extended` says otherwise.
  DosResult refuse(uint16_t error, uint8_t extended = 0) {
    extended_ = extended ? extended : static_cast<uint8_t>(error);
    return {0, error};
  }

  // The answer to one failed attempt of a host call, DOS's `f`, or nothing
  // when the call is to be tried again. `missing_folder()` tells a missing
  // file from a missing folder, as DOS does; `event()` is the host's part
  // of the critical-error event (the drive and the kind of device).
  template <class MissingFolder, class Event>
  std::optional<DosResult> answer_failure(const DosFailure& f, MissingFolder missing_folder,
                                          const HostCall& host_call, Event event, int& retries) {
    if (!f.critical) {
      if (missing_folder()) return refuse(kDosPathNotFound);
      return refuse(f.error, f.extended);
    }
    extended_ = f.extended;
    if (!vectors_.critical) return DosResult{0, f.error};
    CriticalError e = event();
    e.code = f.critical_code;
    e.writing = host_call.writing;
    return after_critical(vectors_.critical(e), host_call.ignorable, host_call.ignore_value,
                          host_call.retryable, retries);
  }

  Vectors vectors_;
  uint8_t extended_ = kExtNone;

 private:
  Machine& self() { return static_cast<Machine&>(*this); }
  auto& screen() { return self().screen(); }
};

}  // namespace vt

#endif  // VORTELAN_PLATFORM_REAL_DOS_H_
