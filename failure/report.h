// The error report: written a character at a time through DOS direct
// console output, so it follows a redirected standard output and never
// lands in a data file.
#ifndef VORTELAN_FAILURE_REPORT_H_
#define VORTELAN_FAILURE_REPORT_H_

#include <string_view>

#include "base/error.h"
#include "platform/dos.h"

namespace vt {

// The name that the report gives the program's statements.
inline constexpr std::string_view kModuleName = "VORTELAN";

// Bytes to standard output through direct console output.
void console_out(Dos& dos, std::string_view bytes);

// Reports `error` as its class asks: the message with its place (classes
// 00h and 90h), the message alone (98h), or "*Break*" (800Dh); then the
// reason line that the failing step raised it with, if any.
void report_error(Dos& dos, const Error& error);

}  // namespace vt

#endif  // VORTELAN_FAILURE_REPORT_H_
