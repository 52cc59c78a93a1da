#include "failure/report.h"

#include "base/catalogue.h"

namespace vt {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void hex4(Dos& dos, uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) {
    dos.direct_console_output(static_cast<uint8_t>(kDigits[(value >> shift) & 0xF]));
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
  if (error.code == kCodeTerminated) return;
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
}

}  // namespace vt
