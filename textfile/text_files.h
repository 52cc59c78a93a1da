// Numbered, buffered, sequential text files over DOS handles.
#ifndef VORTELAN_TEXTFILE_TEXT_FILES_H_
#define VORTELAN_TEXTFILE_TEXT_FILES_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "failure/string_space.h"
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
  void line_read(Text& var);           // one line of the selected input file
  void print(std::string_view bytes);  // bytes of a print item to the selected output
  void end_print();                    // the line end that ends a print statement
  void drop_selection();               // an error cancels the statement under way
  bool output_selected() const;

  // Closes the given numbers; numbers that are not open are passed over.
  void close(const std::vector<int>& numbers);
  // Closes every open file. A failing close releases its file before it
  // raises, so calling again goes on with the remaining files.
  void close_all();
  std::vector<int> open_numbers() const;

 private:
  Dos& dos_;
  StringSpace& strings_;
  DosVersion version_;
  std::vector<std::unique_ptr<FileRecord>> records_;
  FileRecord* input_ = nullptr;
  FileRecord* output_ = nullptr;
  // Private helpers are the implementation's own.
  friend struct TextFilesImpl;
};

}  // namespace vt

#endif  // VORTELAN_TEXTFILE_TEXT_FILES_H_
