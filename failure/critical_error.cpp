#include "failure/critical_error.h"

#include <memory>

#include "base/error.h"

namespace vt {

namespace {

bool has_extended_error(DosVersion version) {
  return version.major >= 3;
}

}  // namespace

CriticalMapping map_critical_error(const CriticalError& event, DosVersion version,
                                   uint8_t extended) {
  // The rows are tried in this order; the first that fits wins.
  if (has_extended_error(version) &&
      (extended == kExtSharingViolation || extended == kExtLockViolation)) {
    return {kErrPermissionDenied};
  }
  switch (event.code) {
    case kCritWriteProtect:
      return {kErrPermissionDenied, true};
    case kCritUnknownUnit:
      return {kErrDeviceUnavailable};
    case kCritOutOfPaper:
      return {kErrOutOfPaper};
    case kCritWriteFault:
      return {kErrDeviceFault};
    default:
      break;
  }
  if (event.character_device) {
    return {event.code == kCritNotReady ? kErrDeviceTimeout : kErrDeviceIo};
  }
  if (event.code == kCritNotReady) return {kErrDiskNotReady};
  if (event.code == kCritUnknownMedia) return {kErrDiskMedia};
  return {kErrDeviceIo};
}

CriticalHandler make_critical_handler(Dos& dos, DosVersion version) {
  auto resetting = std::make_shared<bool>(false);
  return [&dos, version, resetting](const CriticalError& event) -> CriticalAction {
    // The disk reset may meet a critical error of its own; answering that
    // with Ignore keeps the handler from entering itself.
    if (*resetting) return CriticalAction::kIgnore;
    uint8_t extended = kExtNone;
    if (has_extended_error(version)) extended = dos.extended_error();
    CriticalMapping mapping = map_critical_error(event, version, extended);
    if (mapping.reset_disk) {
      struct Clear {
        bool* flag;
        ~Clear() { *flag = false; }
      } clear{resetting.get()};
      *resetting = true;
      dos.disk_reset();
    }
    // The failed request is given up for good; asking for the version
    // lets DOS take requests again before the error is raised.
    dos.version();
    raise_error(mapping.number);
  };
}

}  // namespace vt
