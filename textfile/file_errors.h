// The numbered errors that DOS refusals of the file services become.
#ifndef VORTELAN_TEXTFILE_FILE_ERRORS_H_
#define VORTELAN_TEXTFILE_FILE_ERRORS_H_

#include <cstdint>

#include "platform/dos.h"

namespace vt {

// 70 "Permission denied" for a sharing or lock violation (only DOS 3.0 and
// later can tell, through the extended error), else 75 "Path/File access error".
[[noreturn]] void raise_access_error(Dos& dos, DosVersion version);

// The open of an existing file for reading refused with `dos_error`.
[[noreturn]] void raise_read_open_error(Dos& dos, DosVersion version, uint16_t dos_error);
// The first open for writing refused with anything but 2 (the file is created then).
[[noreturn]] void raise_write_open_error(Dos& dos, DosVersion version, uint16_t dos_error);
[[noreturn]] void raise_create_error(Dos& dos, DosVersion version, uint16_t dos_error);
// The open for writing that follows the create.
[[noreturn]] void raise_reopen_error(Dos& dos, DosVersion version, uint16_t dos_error);
// A refused read, write or close.
[[noreturn]] void raise_transfer_error(Dos& dos, DosVersion version, bool char_device);

}  // namespace vt

#endif  // VORTELAN_TEXTFILE_FILE_ERRORS_H_
