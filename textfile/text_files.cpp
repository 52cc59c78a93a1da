// Opening, selecting and closing the numbered files.
#include "textfile/text_files.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/error.h"
#include "textfile/absolute_name.h"
#include "textfile/file_errors.h"
#include "textfile/file_record.h"
#include "textfile/usual_lines.h"

namespace vt {

namespace {

constexpr int kMaxFileNumber = 255;
constexpr int kMaxRecordLength = 32767;

// What the console device names open through DOS.
constexpr std::string_view kConsoleDevice = "CON";

}  // namespace

TextFiles::TextFiles(Dos& dos, StringSpace& strings, DosVersion dos_version)
    : dos_(dos), strings_(strings), version_(dos_version) {}

// Files still open here were not closed by the end sequence; the machine
// may be gone already, so nothing is asked of it.
TextFiles::~TextFiles() = default;

// By number rather than a scan: every data line asks for a file three times.
FileRecord* TextFiles::find(int number) const {
  return number >= 1 && number <= kMaxFileNumber ? by_number_[number] : nullptr;
}

std::unique_ptr<FileRecord> TextFiles::detach(FileRecord* rec) {
  auto it = std::find_if(records_.begin(), records_.end(),
                         [rec](const std::unique_ptr<FileRecord>& r) { return r.get() == rec; });
  if (it == records_.end()) return nullptr;
  std::unique_ptr<FileRecord> owned = std::move(*it);
  records_.erase(it);
  by_number_[rec->number] = nullptr;
  if (input_ == rec) input_ = nullptr;
  if (output_ == rec) output_ = nullptr;
  return owned;
}

void TextFiles::close_handle(FileRecord& rec) {
  if (!rec.handle_open) return;
  rec.handle_open = false;
  if (dos_.close(rec.handle).failed()) {
    raise_transfer_error(dos_, version_, rec.has(kCharDevice));
  }
}

void TextFiles::close_handle_quietly(FileRecord& rec) {
  try {
    close_handle(rec);
  } catch (const Error&) {
    // The failure being unwound is the one to report.
  }
}

void TextFiles::open(std::string_view name, int number, int record_length, int mode) {
  if (name.empty()) raise_error(kErrBadFileNumber);
  int device = device_code(name);
  AbsoluteName absolute;
  if (device == kDeviceNone) {
    absolute = absolute_name(dos_, name);
    if (absolute.wildcard) raise_error(kErrBadFileName);
  }
  if (number < 1 || number > kMaxFileNumber) raise_error(kErrBadFileNumber);
  if (find(number) != nullptr) raise_error(kErrFileAlreadyOpen);
  if (record_length != kNoRecordLength && (record_length < 1 || record_length > kMaxRecordLength)) {
    raise_error(kErrIllegalFunction);
  }
  if (mode != kModeInput && mode != kModeOutput) raise_error(kErrIllegalFunction);
  if (device != kDeviceNone) {
    open_device(device, number, mode);
    return;
  }
  uint16_t buffer_length =
      record_length == kNoRecordLength ? kDiskBufferLength : static_cast<uint16_t>(record_length);
  uint16_t handle;
  if (mode == kModeOutput) {
    same_file_test(absolute.upper, absolute.spelt);
    handle = dos_open_for_writing(absolute.spelt);
  } else {
    handle = dos_open_for_reading(absolute.spelt);
  }
  attach(handle, number, mode, kDeviceNone, buffer_length, std::move(absolute.upper));
}

// Nothing has touched the file system yet: a file that is already open
// keeps its contents.
void TextFiles::same_file_test(const std::string& upper, const std::string& spelt) {
  for (const auto& rec : records_) {
    if (rec->device == kDeviceNone && rec->name == upper) raise_error(kErrFileAlreadyOpen);
  }
  // Another name for an open file (a link) is the same file too.
  FileId id;
  if (!dos_.path_identity(spelt, &id)) return;
  for (const auto& rec : records_) {
    FileId open_id;
    if (rec->device == kDeviceNone && dos_.handle_identity(rec->handle, &open_id) &&
        open_id == id) {
      raise_error(kErrFileAlreadyOpen);
    }
  }
}

uint16_t TextFiles::dos_open_for_reading(const std::string& path) {
  DosResult r = dos_.open(path, kAccessRead);
  if (r.failed()) raise_read_open_error(dos_, version_, r.error);
  return r.value;
}

uint16_t TextFiles::dos_open_for_writing(const std::string& path) {
  DosResult r = dos_.open(path, kAccessWrite);
  if (!r.failed()) return r.value;
  if (r.error != kDosFileNotFound) raise_write_open_error(dos_, version_, r.error);
  DosResult created = dos_.create(path, 0);
  if (created.failed()) raise_create_error(dos_, version_, created.error);
  if (dos_.close(created.value).failed()) raise_access_error(dos_, version_);
  r = dos_.open(path, kAccessWrite);
  if (r.failed()) raise_reopen_error(dos_, version_, r.error);
  return r.value;
}

// Keyboard, screen and console are DOS's console device; serial ports,
// printers and the pipe are not there.
void TextFiles::open_device(int code, int number, int mode) {
  switch (code) {
    case kDeviceKybd:
      if (mode != kModeInput) raise_error(kErrBadFileMode);
      break;
    case kDeviceScrn:
      if (mode != kModeOutput) raise_error(kErrBadFileMode);
      break;
    case kDeviceCons:
      break;
    default:
      raise_error(kErrDeviceUnavailable);
  }
  std::string path(kConsoleDevice);
  uint16_t handle = mode == kModeInput ? dos_open_for_reading(path) : dos_open_for_writing(path);
  attach(handle, number, mode, code, kDiskBufferLength, path);
}

void TextFiles::attach(uint16_t handle, int number, int mode, int device, uint16_t buffer_length,
                       std::string name) {
  std::unique_ptr<FileRecord> rec;
  try {
    rec = std::make_unique<FileRecord>();
    rec->buffer.resize(buffer_length);
    rec->data = rec->room = rec->buffer.data();
    records_.reserve(records_.size() + 1);
  } catch (const std::bad_alloc&) {
    FileRecord orphan;
    orphan.handle = handle;
    orphan.handle_open = true;
    close_handle_quietly(orphan);
    raise_error(kErrOutOfMemory);
  }
  rec->number = static_cast<uint8_t>(number);
  rec->handle = handle;
  rec->handle_open = true;
  rec->device = static_cast<int8_t>(device);
  rec->buffer_length = buffer_length;
  rec->name = std::move(name);
  rec->set(kMoreData);
  try {
    DosResult info = dos_.get_device_info(handle);
    if (!info.failed() && (info.value & kDevCharacter) != 0) {
      rec->set(kCharDevice);
      if ((info.value & kDevConsoleOut) != 0) rec->set(kConsoleOutput);
      uint16_t raw = static_cast<uint16_t>((info.value | kDevRaw) & 0x00FF);
      if (dos_.set_device_info(handle, raw).failed()) {
        close_handle_quietly(*rec);
        raise_error(kErrDeviceIo);
      }
      rec->buffer_length = 1;
    }
  } catch (...) {
    // A failed open leaves no record and no handle behind.
    close_handle_quietly(*rec);
    throw;
  }
  rec->mode = static_cast<uint8_t>(mode);
  if (mode == kModeOutput && !rec->has(kCharDevice)) rec->set(kTruncatePending);
  if (mode == kModeInput && device == kDeviceNone && !rec->has(kCharDevice)) rec->set(kUsualRead);
  records_.push_back(std::move(rec));
  by_number_[number] = records_.back().get();
}

int16_t TextFiles::eof(int number) {
  FileRecord* rec = find(number);
  if (rec == nullptr) raise_error(kErrBadFileNumber);
  if (rec->mode == kModeOutput) raise_error(kErrBadFileMode);
  // The usual case of take_byte, looked at without taking the byte.
  if (data_in_buffer(*rec)) return 0;
  uint8_t byte;
  if (!take_byte(*rec, &byte)) return -1;
  // The byte stays for the next line read.
  --rec->position;
  return 0;
}

void TextFiles::select_input(int number) {
  FileRecord* rec = find(number);
  if (rec == nullptr) raise_error(kErrBadFileNumber);
  if (rec->mode == kModeOutput) raise_error(kErrInputPastEnd);
  input_ = rec;
}

void TextFiles::select_output(int number) {
  FileRecord* rec = find(number);
  if (rec == nullptr) raise_error(kErrBadFileNumber);
  if (rec->mode == kModeInput) raise_error(kErrBadFileMode);
  output_ = rec;
}

void TextFiles::drop_selection() {
  input_ = nullptr;
  output_ = nullptr;
}

// The record leaves the list before anything can fail, so a close that
// raises has released its file already and is never asked twice.
void TextFiles::close_record(FileRecord* rec) {
  std::unique_ptr<FileRecord> owned = detach(rec);
  if (owned == nullptr) return;
  try {
    if (owned->mode == kModeOutput && !owned->has(kCharDevice)) flush(*owned);
  } catch (...) {
    close_handle_quietly(*owned);
    throw;
  }
  close_handle(*owned);
}

void TextFiles::close(const std::vector<int>& numbers) {
  if (numbers.empty()) {
    close_all();
    return;
  }
  for (int number : numbers) {
    FileRecord* rec = find(number);
    if (rec != nullptr) close_record(rec);
  }
}

bool TextFiles::abandon(int number) {
  FileRecord* rec = find(number);
  if (rec == nullptr || rec->mode != kModeOutput) return false;
  std::unique_ptr<FileRecord> owned = detach(rec);
  bool untouched = owned->has(kTruncatePending);
  close_handle_quietly(*owned);
  return untouched;
}

void TextFiles::close_all() {
  while (!records_.empty()) close_record(records_.front().get());
}

}  // namespace vt
