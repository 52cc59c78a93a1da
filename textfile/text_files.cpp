// Stub until the text files land.
#include "textfile/text_files.h"

#include <cstdlib>

namespace vt {
struct FileRecord {};
TextFiles::TextFiles(Dos& dos, StringSpace& strings, DosVersion v)
    : dos_(dos), strings_(strings), version_(v) {}
TextFiles::~TextFiles() = default;
void TextFiles::open(std::string_view, int, int, int) {
  std::abort();
}
int16_t TextFiles::eof(int) {
  std::abort();
}
void TextFiles::select_input(int) {
  std::abort();
}
void TextFiles::select_output(int) {
  std::abort();
}
void TextFiles::line_read(Text&) {
  std::abort();
}
void TextFiles::print(std::string_view) {
  std::abort();
}
void TextFiles::end_print() {
  std::abort();
}
void TextFiles::drop_selection() {}
bool TextFiles::output_selected() const {
  return false;
}
void TextFiles::close(const std::vector<int>&) {
  std::abort();
}
void TextFiles::close_all() {}
std::vector<int> TextFiles::open_numbers() const {
  return {};
}
}  // namespace vt
