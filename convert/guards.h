// What a run makes sure of before it hands the copy command over, on a
// machine where other programs, and other runs, share the files.
#ifndef VORTELAN_CONVERT_GUARDS_H_
#define VORTELAN_CONVERT_GUARDS_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "convert/runtime.h"
#include "textfile/absolute_name.h"

namespace vt {

// The locks of a run: one byte far past any data, so that on a DOS whose
// locks also bar reads and writes the data stays free for the
// interpreter's copy and the rewrite.
constexpr uint32_t kLockOffset = 0x7FFFFFFF;
constexpr uint32_t kLockLength = 1;

// The absolute form of a file name; nothing for a device name, or for a
// name that the file rules refuse: the steps after report that, in their
// own order.
std::optional<AbsoluteName> file_name(Dos& dos, std::string_view name);

// Raises 55 when standard output is the file of the input name or an
// existing file of the backup name: the run would read its own messages
// back as data, or copy them over the data.
void check_output(Runtime& rt, std::string_view input, std::string_view backup);

// Takes the input's lock, held until the end of the run (the end sequence
// closes its handle). Raises 70 while another run holds it, or another
// program holds the file open without sharing it. An input that cannot be
// opened otherwise, or a drive without locks, goes on unlocked: the steps
// that follow find what is wrong with it.
void lock_input(Runtime& rt, std::string_view input);

// Raises 70 when an open for a lock failed because another program holds
// the file of `name` open without sharing it: the interpreter's copy would
// fail on it too, and no lock can keep it.
void refuse_held_elsewhere(Dos& dos, const DosResult& opened, std::string_view name);

}  // namespace vt

#endif  // VORTELAN_CONVERT_GUARDS_H_
