/*
 * One table ties each four-character device name to its code and line end, and is searched by name
 * or by code.
 */
#include "textfile/device_name.h"

#include <array>

#include "platform/ascii.h"

namespace vt {

namespace {

struct Device {
  std::string_view name;
  int8_t code;
  std::string_view line_end;
};

constexpr std::array<Device, 9> kDevices{{
    {"KYBD", kDeviceKybd, "\r\n"},
    {"SCRN", kDeviceScrn, "\r"},
    {"CONS", kDeviceCons, "\r\n"},
    {"COM1", kDeviceCom1, "\r"},
    {"COM2", kDeviceCom2, "\r"},
    {"LPT1", kDeviceLpt1, "\r\n"},
    {"LPT2", kDeviceLpt2, "\r\n"},
    {"LPT3", kDeviceLpt3, "\r\n"},
    {"PIPE", kDevicePipe, "\r\n"},
}};

}  // namespace

int device_code(std::string_view name) {
  // The size test guards name[4] and the four bytes compared below; what follows the colon is
  // ignored.
  if (name.size() < 5 || name[4] != ':') return kDeviceNone;
  for (const Device& d : kDevices) {
    bool same = true;
    for (size_t i = 0; i < 4; ++i) same = same && ascii_upper(name[i]) == d.name[i];
    if (same) return d.code;
  }
  return kDeviceNone;
}

std::string_view device_line_end(int code) {
  for (const Device& d : kDevices) {
    if (d.code == code) return d.line_end;
  }
  // Files, code 0, have no row and end here.
  return "\r\n";
}

}  // namespace vt
