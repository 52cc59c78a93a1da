// The one error type of the program and the place where a step failed.
//
// Every failing step raises: it throws `Error` and never comes back to its
// caller. The place is the call site in the program's statements that was
// running when the step failed (see `StatementPlace`).
#ifndef VORTELAN_BASE_ERROR_H_
#define VORTELAN_BASE_ERROR_H_

#include <cstdint>
#include <new>

namespace vt {

// Error numbers that the steps raise (class 00h: the code is the number).
enum ErrorNumber : uint16_t {
  kErrIllegalFunction = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrDivisionByZero = 11,
  kErrOutOfStringSpace = 14,
  kErrStringFormula = 16,
  kErrDeviceTimeout = 24,
  kErrDeviceFault = 25,
  kErrOutOfPaper = 27,
  kErrBadFileNumber = 52,
  kErrFileNotFound = 53,
  kErrBadFileMode = 54,
  kErrFileAlreadyOpen = 55,
  kErrDeviceIo = 57,
  kErrFileAlreadyExists = 58,
  kErrDiskFull = 61,
  kErrInputPastEnd = 62,
  kErrBadFileName = 64,
  kErrTooManyFiles = 67,
  kErrDeviceUnavailable = 68,
  kErrPermissionDenied = 70,
  kErrDiskNotReady = 71,
  kErrDiskMedia = 72,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
};

// Codes of the other classes.
enum ErrorCode : uint16_t {
  kCodeBreak = 0x800D,       // the break at the file-name prompt
  kCodeTerminated = 0x80FF,  // the host asked the run to end (SIGTERM)
  kCodeStringSpaceCorrupt = 0x9000,
  kCodeOutOfStack = 0x9007,
  kCodeNeedsDos210 = 0x9800,
  kCodeInitFailed = 0x9801,
  kCodeNoRoom = 0x9802,
  kCodeArenaError = 0x9803,
  kCodeFarHeapCorrupt = 0x9804,
};

inline uint8_t error_class(uint16_t code) {
  return static_cast<uint8_t>(code >> 8);
}

// Segment and offset, printed as HHHH:HHHH in the report.
struct Place {
  uint16_t segment = 0;
  uint16_t offset = 0;
  bool operator==(const Place&) const = default;
};

struct Error {
  uint16_t code;
  Place place;
};

// The host running out of memory: thrown by the allocation that failed, at
// the place of the step that asked for it. To the program it is error 7
// like any other; to the C++ library it is an allocation failure.
struct OutOfHostMemory : std::bad_alloc, Error {
  explicit OutOfHostMemory(Place at) : Error{kErrOutOfMemory, at} {}
  const char* what() const noexcept override { return "Out of memory"; }
};

// From now on a failed allocation anywhere throws `OutOfHostMemory`. A
// small reserve is held back and given up at the first failure, so that the
// error can still be thrown, reported and ended. False when not even the
// reserve can be had: then nothing may be thrown, and the run has to end
// at once.
bool hold_memory_reserve();

// Raises `code` at the current place. Never returns.
[[noreturn]] void raise_error(uint16_t code);

// The place that errors raised now are reported at.
Place current_place();
void set_current_place(Place place);

// Marks one call site of the program's statements for the duration of the
// step it calls; the previous place is back when it ends.
class StatementPlace {
 public:
  explicit StatementPlace(uint16_t offset);
  ~StatementPlace();
  StatementPlace(const StatementPlace&) = delete;
  StatementPlace& operator=(const StatementPlace&) = delete;

 private:
  Place saved_;
};

// The code segment of the program's statements.
constexpr uint16_t kStatementSegment = 0x1A2F;

}  // namespace vt

#endif  // VORTELAN_BASE_ERROR_H_
