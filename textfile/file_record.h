// One open file: its number, mode, DOS handle, flags, buffer and name.
#ifndef VORTELAN_TEXTFILE_FILE_RECORD_H_
#define VORTELAN_TEXTFILE_FILE_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

enum RecordFlags : uint8_t {
  kMoreData = 0x01,         // set at open; cleared for good at the end of the data
  kTruncatePending = 0x02,  // a disk file opened for writing, until its first block write
  kCharDevice = 0x04,       // DOS says the handle is a character device
  kConsoleOutput = 0x08,    // the device is the console output
  kUsualRead = 0x10,        // a disk file being read: its lines may lie whole in the buffer
  kUsualPrint = 0x20,       // a disk file being written whose print statements end in CR LF
};

constexpr uint16_t kDiskBufferLength = 512;
constexpr uint8_t kNoWidthLimit = 255;

struct FileRecord {
  uint8_t number = 0;
  uint8_t mode = 0;
  uint16_t handle = 0;
  int8_t device = 0;  // 0, or the code of a device name
  uint8_t width = kNoWidthLimit;
  uint8_t flags = 0;
  uint16_t buffer_length = 0;
  uint16_t valid = 0;     // reading: bytes of the buffer that hold data
  uint16_t position = 0;  // reading: next byte; writing: bytes waiting
  uint8_t column = 0;
  std::string_view line_end;  // of a print statement; looked up at the first
  int16_t end_column = -1;    // the column after a line end with a CR in it
  std::vector<uint8_t> buffer;
  // Where the buffer's bytes are: `buffer`, or the machine's own bytes it
  // lent, a block read in place (reading) or room for the next block
  // (writing), so that they are not copied again on the way.
  const uint8_t* data = nullptr;  // reading
  uint8_t* room = nullptr;        // writing
  std::string name;               // absolute name, upper-cased, for the same-file test
  // Cleared just before the handle's close is asked, so that a close that
  // fails or meets a critical error is never asked again.
  bool handle_open = false;

  bool has(RecordFlags f) const { return (flags & f) != 0; }
  void set(RecordFlags f) { flags = static_cast<uint8_t>(flags | f); }
  void clear(RecordFlags f) { flags = static_cast<uint8_t>(flags & ~f); }
};

}  // namespace vt

#endif  // VORTELAN_TEXTFILE_FILE_RECORD_H_
