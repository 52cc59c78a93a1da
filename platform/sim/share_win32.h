// For tests on a Windows host: a file held open by another handle that lets
// others read it and no one write it, as another program may hold a file.
#ifndef VORTELAN_PLATFORM_SIM_SHARE_WIN32_H_
#define VORTELAN_PLATFORM_SIM_SHARE_WIN32_H_

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace vt {

class ReadersOnly {
 public:
  explicit ReadersOnly(const std::wstring& path)
      : h_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~ReadersOnly() {
    if (held()) CloseHandle(h_);
  }
  ReadersOnly(const ReadersOnly&) = delete;
  ReadersOnly& operator=(const ReadersOnly&) = delete;
  bool held() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

}  // namespace vt

#endif  // VORTELAN_PLATFORM_SIM_SHARE_WIN32_H_
