// Writing: bytes into the buffer, the line end of a print statement and
// the block writes of a flush.
#include <algorithm>
#include <cstring>

#include "base/byte_copy.h"
#include "base/error.h"
#include "textfile/device_name.h"
#include "textfile/file_errors.h"
#include "textfile/file_record.h"
#include "textfile/output_column.h"
#include "textfile/text_files.h"
#include "textfile/usual_lines.h"

namespace vt {

namespace {

// The column wraps as 8 bits, as the record's field does.
uint8_t advance_column(uint8_t column, const uint8_t* p, size_t n) {
  return static_cast<uint8_t>(advance_output_column(column, p, n));
}

}  // namespace

void TextFiles::store(FileRecord& rec, const uint8_t* p, size_t n) {
  bool char_device = rec.has(kCharDevice);
  if (!char_device && n <= static_cast<size_t>(rec.buffer_length - rec.position) && n > 0 &&
      rec.position < rec.buffer_length) {
    // The usual case: the bytes fit in the buffer as it is.
    std::memcpy(rec.room + rec.position, p, n);
    rec.position = static_cast<uint16_t>(rec.position + n);
    rec.column = advance_column(rec.column, p, n);
    return;
  }
  while (n > 0) {
    if (rec.position == rec.buffer_length) flush(rec);
    size_t k = std::min<size_t>(n, rec.buffer_length - rec.position);
    if (char_device) {
      // A device never receives 1Ah.
      if (*p == kEndOfData) {
        ++p;
        --n;
        continue;
      }
      const void* stop = std::memchr(p, kEndOfData, k);
      if (stop != nullptr) k = static_cast<size_t>(static_cast<const uint8_t*>(stop) - p);
    }
    std::memcpy(rec.room + rec.position, p, k);
    rec.position = static_cast<uint16_t>(rec.position + k);
    rec.column = advance_column(rec.column, p, k);
    p += k;
    n -= k;
  }
}

void TextFiles::print(std::string_view bytes) {
  if (output_ == nullptr) raise_error(kErrBadFileNumber);
  store(*output_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void TextFiles::end_print() {
  FileRecord* rec = output_;
  output_ = nullptr;
  if (rec == nullptr) raise_error(kErrBadFileNumber);
  std::string_view end = device_line_end(rec->device);
  store(*rec, reinterpret_cast<const uint8_t*>(end.data()), end.size());
  // Each statement reaches a device at once; a disk file waits for a full buffer.
  if (rec->has(kCharDevice)) flush(*rec);
}

void TextFiles::print_line(std::string_view bytes) {
  FileRecord* rec = output_;
  if (rec == nullptr) raise_error(kErrBadFileNumber);
  if (rec->line_end.empty()) learn_line_end(*rec);
  if (print_usual_line(*rec, bytes, {}, {})) {
    output_ = nullptr;
    return;
  }
  if (print_line_filling_buffer(*rec, bytes)) return;
  size_t n = bytes.size();
  if (rec->has(kCharDevice) ||
      n + rec->line_end.size() > static_cast<size_t>(rec->buffer_length - rec->position)) {
    print(bytes);
    end_print();
    return;
  }
  output_ = nullptr;
  put_line_in_buffer(*rec, bytes);
}

// The file's line end and the column after it, at its first line.
void TextFiles::learn_line_end(FileRecord& rec) {
  rec.line_end = device_line_end(rec.device);
  // A CR in the line end starts the column again.
  size_t cr = rec.line_end.rfind('\r');
  if (cr != std::string_view::npos) {
    const auto* e = reinterpret_cast<const uint8_t*>(rec.line_end.data());
    rec.end_column = advance_column(0, e + cr, rec.line_end.size() - cr);
  }
  if (rec.line_end == "\r\n" && !rec.has(kCharDevice)) rec.set(kUsualPrint);
}

// The line and its CR LF fill the buffer: what fits, the block write, then
// the rest, as the print's stores take them. False when they do not.
bool TextFiles::print_line_across(FileRecord& rec, std::string_view a, std::string_view b,
                                  std::string_view c, std::string_view d) {
  size_t m = a.size() + b.size() + c.size() + d.size() + 2;
  if (!rec.has(kUsualPrint) || m > rec.buffer_length || m > kDiskBufferLength) return false;
  output_ = nullptr;
  uint8_t line[kDiskBufferLength];
  uint8_t* to = line;
  for (std::string_view part : {a, b, c, d}) {
    copy_few_bytes(to, part.data(), part.size());
    to += part.size();
  }
  to[0] = kCr;
  to[1] = kLf;
  size_t k = static_cast<size_t>(rec.buffer_length - rec.position);
  copy_few_bytes(rec.room + rec.position, line, k);
  rec.position = rec.buffer_length;
  // As the stores of what fitted leave it, should the block write fail
  // (a full disk releases the record with it).
  rec.column = advance_column(rec.column, line, k);
  flush(rec);
  copy_few_bytes(rec.room, line + k, m - k);
  rec.position = static_cast<uint16_t>(m - k);
  rec.column = 0;
  return true;
}

// Item and line end, which fit in the buffer as it is.
void TextFiles::put_line_in_buffer(FileRecord& rec, std::string_view bytes) {
  std::string_view end = rec.line_end;
  size_t n = bytes.size();
  uint8_t* to = rec.room + rec.position;
  if (n > 0) std::memcpy(to, bytes.data(), n);
  for (char b : end) to[n++] = static_cast<uint8_t>(b);
  rec.position = static_cast<uint16_t>(rec.position + n);
  if (rec.end_column >= 0) {
    rec.column = static_cast<uint8_t>(rec.end_column);
  } else {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    rec.column = advance_column(advance_column(rec.column, p, bytes.size()),
                                reinterpret_cast<const uint8_t*>(end.data()), end.size());
  }
}

void TextFiles::commit(int number) {
  FileRecord* rec = find(number);
  if (rec == nullptr || rec->mode != kModeOutput || rec->has(kCharDevice)) return;
  flush(*rec);
  if (dos_.commit(rec->handle).failed()) raise_transfer_error(dos_, version_, false);
}

void TextFiles::flush(FileRecord& rec) {
  bool char_device = rec.has(kCharDevice);
  if (rec.has(kTruncatePending)) {
    // Cuts the file at its start: the old contents go at the first block write.
    rec.clear(kTruncatePending);
    // A cut that fails loses the waiting bytes, as a refused block write
    // does: written later over the uncut old contents, they would leave a
    // file that is neither the old data nor the new.
    uint16_t waiting = rec.position;
    rec.position = 0;
    if (dos_.write(rec.handle, rec.buffer.data(), 0).failed()) {
      raise_transfer_error(dos_, version_, char_device);
    }
    // The cut reaches the disk before any of the new contents: a power cut
    // then finds the old contents whole or the new ones begun, never the
    // old ones cut short, which would pass for the data. A commit that
    // DOS refuses leaves that to chance only.
    dos_.commit(rec.handle);
    rec.position = waiting;
  }
  if (rec.position == 0) return;
  uint16_t count = rec.position;
  // Emptied first: the bytes of a refused write are lost, and the file
  // stays open with an empty buffer.
  rec.position = 0;
  // The next block is made in the machine's room where it lends one.
  uint8_t* next = rec.buffer.data();
  DosResult r = dos_.write_in_place(rec.handle, rec.room, count, &next);
  rec.room = count == rec.buffer_length ? next : rec.buffer.data();
  if (r.failed()) raise_transfer_error(dos_, version_, char_device);
  if (r.value >= count) return;
  // The console device may swallow one byte of a block.
  if (rec.has(kConsoleOutput) && r.value + 1 == count) return;
  // A full disk: the file keeps what was written and is released. During
  // a close the record is out of the list already and the close owns it.
  std::unique_ptr<FileRecord> owned = detach(&rec);
  close_handle_quietly(rec);
  raise_error(char_device ? kErrDeviceIo : kErrDiskFull);
}

}  // namespace vt
