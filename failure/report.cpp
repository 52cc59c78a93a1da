#include "failure/report.h"

#include <new>

#include "base/catalogue.h"
#include "base/reason.h"

namespace vt {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void hex4(Dos& dos, uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) {
    dos.direct_console_output(static_cast<uint8_t>(kDigits[(value >> shift) & 0xF]));
  }
}

// The reason line that follows the report, where the step gave one, its
// names as the host's shell takes them. Short of memory for it, the report
// stands alone.
void reason_out(Dos& dos, const Error& error) {
  const Reason* reason = reason_of(error);
  if (reason == nullptr) return;
  try {
    Reason held = *reason;
    console_out(dos, reason_line(held, dos));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

void console_out(Dos& dos, std::string_view bytes) {
  for (char c : bytes) dos.direct_console_output(static_cast<uint8_t>(c));
}

void report_error(Dos& dos, const Error& error) {
  if (error.code == kCodeBreak) {
    // The break ends the typed line where it stands; keys typed ahead
    // must not reach whatever runs next.
    dos.flush_typeahead();
    console_out(dos, catalogue_text(kKeyBreak));
    return;
  }
  console_out(dos, kLineEnd);
  // The host asked for the end and knows why: the line it leaves starts
  // the put-back's line, if any.
  if (error.code == kCodeTerminated) {
    reason_out(dos, error);
    return;
  }
  console_out(dos, message_for(error.code));
  uint8_t cls = error_class(error.code);
  if (cls == 0x00 || cls == 0x90) {
    console_out(dos, catalogue_text(kKeyIn));
    console_out(dos, catalogue_text(kKeyModule));
    console_out(dos, kModuleName);
    console_out(dos, catalogue_text(kKeyAtAddress));
    hex4(dos, error.place.segment);
    dos.direct_console_output(':');
    hex4(dos, error.place.offset);
  }
  console_out(dos, kLineEnd);
  reason_out(dos, error);
}

}  // namespace vt
