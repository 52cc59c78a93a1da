// A DOS handle that a step opens and closes once, however the step ends,
// and what the host knows of the file behind a handle.
#ifndef VORTELAN_CONVERT_DOS_HANDLE_H_
#define VORTELAN_CONVERT_DOS_HANDLE_H_

#include <cstdint>

#include "base/error.h"
#include "platform/dos.h"

namespace vt {

// The close at the end of the scope is quiet: when the step is ending on
// an error already, a close that fails (or meets a critical error, whose
// handler raises) leaves that error to be reported. The step's own close,
// whose answer counts, is close().
class DosHandle {
 public:
  DosHandle(Dos& dos, uint16_t handle) : dos_(dos), handle_(handle) {}
  ~DosHandle() {
    if (!open_) return;
    open_ = false;
    try {
      dos_.close(handle_);
    } catch (const Error&) {
      // The failure being unwound is the one to report.
    }
  }
  DosHandle(const DosHandle&) = delete;
  DosHandle& operator=(const DosHandle&) = delete;

  uint16_t get() const { return handle_; }
  // The handle is the caller's from here: it is no longer closed here.
  uint16_t release() {
    open_ = false;
    return handle_;
  }
  DosResult close() {
    open_ = false;
    return dos_.close(handle_);
  }

 private:
  Dos& dos_;
  uint16_t handle_;
  bool open_ = true;
};

// The facts of the file behind `handle`; false where the machine has none.
inline bool facts_of(Dos& dos, uint16_t handle, FileFacts* facts) {
  return !dos.handle_facts(handle, facts).failed();
}

}  // namespace vt

#endif  // VORTELAN_CONVERT_DOS_HANDLE_H_
