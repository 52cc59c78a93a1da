// Device names: "KYBD:", "SCRN:", "CONS:", "COM1:", "COM2:", "LPT1:",
// "LPT2:", "LPT3:" and "PIPE:" select a device instead of a file.
#ifndef VORTELAN_TEXTFILE_DEVICE_NAME_H_
#define VORTELAN_TEXTFILE_DEVICE_NAME_H_

#include <cstdint>
#include <string_view>

namespace vt {

enum DeviceCode : int8_t {
  kDeviceNone = 0,  // a file, or a DOS device opened by its DOS name
  kDeviceKybd = -1,
  kDeviceScrn = -2,
  kDeviceCons = -3,
  kDeviceCom1 = -4,
  kDeviceCom2 = -5,
  kDeviceLpt1 = -6,
  kDeviceLpt2 = -7,
  kDeviceLpt3 = -8,
  kDevicePipe = -9,
};

// The device code of a device name (at least five characters, the fifth a
// colon, the first four one of the names in any letter case), 0 for any other.
int device_code(std::string_view name);

// The line end a print statement writes to a record of this device code.
std::string_view device_line_end(int code);

}  // namespace vt

#endif  // VORTELAN_TEXTFILE_DEVICE_NAME_H_
