/*
 * Turns a refused DOS call into a numbered error according to which call was refused, as the same
 * DOS code can mean different errors. The functions given a DOS code test the ones they know, then
 * raise a default for the rest. Access denied may also need the DOS version and the extended error
 * to settle it.
 */
#include "textfile/file_errors.h"

#include "base/error.h"

namespace vt {

namespace {

bool has_extended_error(DosVersion version) {
  return version.major >= 3;
}

// A name the host cannot take as one file is a bad file name, whichever
// call meets it.
void raise_if_bad_name(uint16_t dos_error) {
  if (dos_error == kDosBadName) raise_error(kErrBadFileName);
}

}  // namespace

void raise_access_error(Dos& dos, DosVersion version) {
  if (has_extended_error(version)) {
    uint8_t ext = dos.extended_error();
    if (ext == kExtSharingViolation || ext == kExtLockViolation) raise_error(kErrPermissionDenied);
  }
  raise_error(kErrPathFileAccess);
}

void raise_read_open_error(Dos& dos, DosVersion version, uint16_t dos_error) {
  raise_if_bad_name(dos_error);
  if (dos_error == kDosPathNotFound) raise_error(kErrPathNotFound);
  if (dos_error == kDosAccessDenied) raise_access_error(dos, version);
  // Any code not tested above counts as a missing file here, but as kErrTooManyFiles in the write
  // open.
  raise_error(kErrFileNotFound);
}

void raise_write_open_error(Dos& dos, DosVersion version, uint16_t dos_error) {
  raise_if_bad_name(dos_error);
  if (dos_error == kDosPathNotFound) raise_error(kErrPathNotFound);
  if (dos_error == kDosAccessDenied) raise_access_error(dos, version);
  raise_error(kErrTooManyFiles);
}

void raise_create_error(Dos& dos, DosVersion version, uint16_t dos_error) {
  raise_if_bad_name(dos_error);
  if (dos_error == kDosAccessDenied) {
    // Below 3.0 a refused create is taken for a full directory.
    if (!has_extended_error(version) || dos.extended_error() == kExtCannotMake) {
      raise_error(kErrTooManyFiles);
    }
    // Reached only from DOS 3.0 on, when the extended error is not kExtCannotMake.
    raise_error(kErrPathFileAccess);
  }
  if (dos_error == kDosFileNotFound) raise_error(kErrFileNotFound);
  raise_error(kErrTooManyFiles);
}

void raise_reopen_error(Dos& dos, DosVersion version, uint16_t dos_error) {
  if (dos_error == kDosAccessDenied) raise_access_error(dos, version);
  if (dos_error == kDosFileNotFound) raise_error(kErrFileNotFound);
  raise_error(kErrTooManyFiles);
}

void raise_transfer_error(Dos& dos, DosVersion version, bool char_device) {
  // For a character device the extended error is not asked, whatever the version.
  if (char_device) raise_error(kErrDeviceIo);
  raise_access_error(dos, version);
}

}  // namespace vt
