// Line ends the conversion cannot take: line feeds without carriage
// returns (a Unix or mixed text file), and UTF-16 text. Looked at before
// the copy in the file's first block, so that such a file is refused
// before anything is made; a line feed further on is refused by the line
// read, and the input is put back.
#ifndef VORTELAN_CONVERT_LINE_ENDS_H_
#define VORTELAN_CONVERT_LINE_ENDS_H_

#include <string_view>

#include "base/error.h"
#include "runtime/run_files.h"
#include "runtime/runtime.h"

namespace vt {

// The file to be converted (the backup's data when `recovering`): its
// first 32 KiB, up to a 1Ah byte, read through the input's held handle
// (the backup's by its resolved name). Raises 5, with its reason, for UTF-16
// text (a byte-order mark, or a second byte 00h after one that is not)
// and for a line feed that no carriage return comes right before, naming
// its line as an editor numbers it. A device, or a name that holds no file
// to read, passes: nothing is opened that could wait, and the steps after
// find what is wrong with it.
void check_line_ends(Runtime& rt, const RunFiles& files, bool recovering);

// The conversion reads the data from the backup, but the input is what
// holds it again after the put-back: a line feed that `error` refused there
// is named in the input.
void name_input_for_line_feed(const Error& error, std::string_view input);

}  // namespace vt

#endif  // VORTELAN_CONVERT_LINE_ENDS_H_
