// Numbered, buffered, sequential text files over DOS handles.
#ifndef VORTELAN_TEXTFILE_TEXT_FILES_H_
#define VORTELAN_TEXTFILE_TEXT_FILES_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/string_space.h"
#include "platform/dos.h"

namespace vt {

enum FileMode : uint8_t { kModeInput = 1, kModeOutput = 2 };
constexpr int kNoRecordLength = -1;

struct FileRecord;  // one open file: flags, handle, buffer, absolute name

class TextFiles {
 public:
  // `dos_version` decides whether the extended error may be asked (3.0 up).
  TextFiles(Dos& dos, StringSpace& strings, DosVersion dos_version);
  ~TextFiles();
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  void open(std::string_view name, int number, int record_length, int mode);
  // -1 when the file holds no more data, 0 otherwise.
  int16_t eof(int number);

  // A selection lasts for one statement: `line_read` and `end_print` drop it.
  void select_input(int number);
  void select_output(int number);
  void line_read(Text& var);                // one line of the selected input file
  void print(std::string_view bytes);       // bytes of a print item to the selected output
  void end_print();                         // the line end that ends a print statement
  void print_line(std::string_view bytes);  // print, then end_print
  void drop_selection();                    // an error cancels the statement under way

  // What a file opened for writing holds goes out and is committed to the
  // disk (DOS 68h), so that a power cut after it finds all of it; raises as
  // a block write does. A number not open for writing, or a device, passes.
  void commit(int number);
  // Closes the given numbers; numbers that are not open are passed over.
  void close(const std::vector<int>& numbers);
  // Closes every open file. A failing close releases its file before it
  // raises, so calling again goes on with the remaining files.
  void close_all();
  // Lets a file opened for writing go without writing what it holds: for
  // an error end that puts the file back whole. True when nothing ever
  // reached the file (its old contents were not cut); false when the
  // number is not open for writing or some of it went out.
  bool abandon(int number);
  size_t open_count() const { return records_.size(); }

  // The open file of a number (null when none is), for the usual cases of
  // the per-line steps (textfile/usual_lines.h). It lives until its close.
  FileRecord* record(int number) const {
    return number >= 1 && number < static_cast<int>(by_number_.size()) ? by_number_[number]
                                                                       : nullptr;
  }
  // The line read of a line across the buffer's end of `rec`, whose start
  // is the rest of the buffer, `n` plain bytes (usual_line_start): they go
  // to `start` (room for a piece), as the refill may take their place, and
  // the buffer is refilled. True when the line ends there, in the refill's
  // usual line (left in place at `*end`, valid until the next refill) or
  // with the data: then nothing is accounted for yet, and the caller takes
  // the line's string space as the usual case does or has assign_line do
  // it. False when the line goes on: the line read has then ended as
  // line_read ends it, its value in `var`.
  bool line_read_across(FileRecord& rec, size_t n, char* start, std::string_view* end, Text& var);
  // The rest of line_read for a line in two pieces: its accounting, and
  // the line as the value of `var`.
  void assign_line(std::string_view a, std::string_view b, Text& var);
  // The print of the list line made of `a` to `d` to the disk file of
  // `rec`, when it and its CR LF fill the buffer, as print_line takes
  // them: false when they do not fit in one more buffer.
  bool print_line_across(FileRecord& rec, std::string_view a, std::string_view b,
                         std::string_view c, std::string_view d);

 private:
  FileRecord* find(int number) const;
  // Takes the record out of the list (its number is free from here on) and
  // drops a selection of it; the caller owns it then.
  std::unique_ptr<FileRecord> detach(FileRecord* rec);
  // Closes the record's handle unless that was asked before.
  void close_handle(FileRecord& rec);
  // The same as close_handle for the unwinding after another failure,
  // which that failure's error reports.
  void close_handle_quietly(FileRecord& rec);

  void same_file_test(const std::string& upper, const std::string& spelt);
  uint16_t dos_open_for_reading(const std::string& path);
  uint16_t dos_open_for_writing(const std::string& path);
  void open_device(int code, int number, int mode);
  // Makes the record for a handle that DOS opened, and files it.
  void attach(uint16_t handle, int number, int mode, int device, uint16_t buffer_length,
              std::string name);

  bool take_byte(FileRecord& rec, uint8_t* byte);
  bool refill_and_take(FileRecord& rec, uint8_t* byte);  // take_byte past its usual case
  void gather_line(FileRecord& rec, size_t* joined, uint8_t previous);
  // Raises 5 for the LF just taken from a disk file, naming its line
  // (textfile/line_feed.cpp).
  [[noreturn]] void refuse_line_feed(FileRecord& rec);
  bool usual_line_across_refill(FileRecord& rec, Text& var, uint8_t* previous);
  bool refill_for_line_end(FileRecord& rec, size_t n, std::string_view* end);
  void learn_line_end(FileRecord& rec);
  bool print_line_filling_buffer(FileRecord& rec, std::string_view bytes) {
    return print_line_across(rec, bytes, {}, {}, {});
  }
  void put_line_in_buffer(FileRecord& rec, std::string_view bytes);
  void store(FileRecord& rec, const uint8_t* bytes, size_t count);
  void flush(FileRecord& rec);
  void close_record(FileRecord* rec);

  Dos& dos_;
  StringSpace& strings_;
  DosVersion version_;
  std::vector<std::unique_ptr<FileRecord>> records_;  // in the order they were opened
  std::array<FileRecord*, 256> by_number_{};          // the records_ entry of each open number
  FileRecord* input_ = nullptr;
  FileRecord* output_ = nullptr;
  std::string line_;  // the line being read; kept so that its room serves every line
};

}  // namespace vt

#endif  // VORTELAN_TEXTFILE_TEXT_FILES_H_
