#include "convert/conversion.h"

#include <cstdint>
#include <string_view>

#include "base/byte_copy.h"
#include "base/error.h"
#include "base/places.h"
#include "base/string_space.h"
#include "convert/list_line.h"
#include "convert/screen_texts.h"
#include "runtime/run_files.h"
#include "textfile/usual_lines.h"

namespace vt {

namespace {

// The trim and the list line's join of one pass, as statements, after the
// line read; false for a blank line.
bool trim_and_join(Conversion& v) {
  {
    StatementPlace at(kSiteTrim);
    v.current.assign(trim_blanks(v.current.view()));
  }
  if (v.current.empty()) return false;
  StatementPlace at(kSiteListLine);
  v.list.assign_join(list_prefix(v.counter == 0), v.current.view(), kListSuffix);
  return true;
}

// The line read, the trim and the list line's join of one pass, as
// statements; false for a blank line.
bool read_and_join(Runtime& rt, Conversion& v) {
  {
    StatementPlace at(kSiteLineRead);
    rt.files.select_input(kBackupFile);
    rt.files.line_read(v.current);
  }
  return trim_and_join(v);
}

// The line of two pieces less its leading and trailing blanks, as two
// pieces.
void trim_pieces(std::string_view* a, std::string_view* b) {
  *b = trim_blanks_right(*b);
  if (b->empty()) {
    *a = trim_blanks(*a);
    return;
  }
  *a = trim_blanks_left(*a);
  if (a->empty()) *b = trim_blanks_left(*b);
}

// The list line's print and the progress message of a line taken in the
// usual case: the print of `parts` in place where it fits the output
// buffer or fills it, else as the statement, from a copy in `room`.
void print_usual(Runtime& rt, Conversion& v, FileRecord& out, std::string_view prefix,
                 std::string_view text, std::string_view more, char* room) {
  if (!print_usual_line(out, prefix, text, more, kListSuffix)) {
    set_current_place(Place{kStatementSegment, kSiteWriteList});
    if (!rt.files.print_line_across(out, prefix, text, more, kListSuffix)) {
      StatementPlace at(kSiteWriteList);
      char* to = room;
      for (std::string_view part : {prefix, text, more, kListSuffix}) {
        copy_few_bytes(to, part.data(), part.size());
        to += part.size();
      }
      write_input_line(rt, std::string_view(room, v.list.size()));
    }
  }
  set_current_place(Place{kStatementSegment, kSiteProgress});
  rt.console.counted_line_of_literals(kProgressBefore, v.counter, kProgressAfter);
}

// One pass of the loop for a line across the buffer's end of the backup,
// whose start is the rest of the buffer, `n` plain bytes: read in two
// pieces, the start kept in `start` and the end in the refilled buffer,
// trimmed and printed as two, where the usual case holds; else the
// statements from where the line read leaves them.
void convert_line_across(Runtime& rt, Conversion& v, size_t n, char* start, char* room) {
  FileRecord& in = *rt.files.record(kBackupFile);
  FileRecord& out = *rt.files.record(kInputFile);
  std::string_view prefix = list_prefix(v.counter == 0);
  std::string_view text;
  std::string_view more;
  // Its line read's refill and accounting are the statement's own.
  set_current_place(Place{kStatementSegment, kSiteLineRead});
  bool usual = rt.files.line_read_across(in, n, start, &more, v.current);
  if (usual) {
    text = std::string_view(start, n);
    usual = rt.strings.holds(2 * (n + more.size()) + prefix.size() + kListSuffix.size());
    if (!usual) rt.files.assign_line(text, more, v.current);
  }
  if (!usual) {
    if (!trim_and_join(v)) return;
    ++v.counter;
    {
      StatementPlace at(kSiteWriteList);
      write_input_line(rt, v.list.view());
    }
    set_current_place(Place{kStatementSegment, kSiteProgress});
    rt.console.counted_line_of_literals(kProgressBefore, v.counter, kProgressAfter);
    return;
  }
  trim_pieces(&text, &more);
  v.current.assign_unread(text.size() + more.size());
  if (text.empty() && more.empty()) return;
  v.list.assign_unread(prefix.size() + text.size() + more.size() + kListSuffix.size());
  ++v.counter;
  print_usual(rt, v, out, prefix, text, more, room);
}

// One pass of the loop for the line at the start of the backup's buffer:
// `length` is its length where it is a usual line, else kNoUsualLine, and
// the line read's statement takes it.
void convert_line(Runtime& rt, Conversion& v, FileRecord& in, FileRecord& out, size_t length,
                  char* room) {
  std::string_view prefix = list_prefix(v.counter == 0);
  std::string_view text;
  bool usual =
      length != kNoUsualLine && rt.strings.holds(2 * length + prefix.size() + kListSuffix.size());
  if (usual) {
    text = trim_blanks(take_usual_line(in, length));
    v.current.assign_unread(text.size());
    if (text.empty()) return;
    v.list.assign_unread(prefix.size() + text.size() + kListSuffix.size());
  } else {
    if (!read_and_join(rt, v)) return;
    text = v.current.view();
  }
  ++v.counter;
  if (!print_usual_line(out, prefix, text, kListSuffix)) {
    if (usual) {
      print_usual(rt, v, out, prefix, text, {}, room);
      return;
    }
    StatementPlace at(kSiteWriteList);
    write_input_line(rt, v.list.view());
  }
  set_current_place(Place{kStatementSegment, kSiteProgress});
  rt.console.counted_line_of_literals(kProgressBefore, v.counter, kProgressAfter);
}

}  // namespace

// The conversion loop, statement by statement.
void convert_by_statements(Runtime& rt, Conversion& v) {
  for (;;) {
    {
      StatementPlace at(kSiteEof);
      if (rt.files.eof(kBackupFile) != 0) break;
    }
    if (!read_and_join(rt, v)) continue;
    ++v.counter;
    {
      StatementPlace at(kSiteWriteList);
      write_input_line(rt, v.list.view());
    }
    StatementPlace at(kSiteProgress);
    rt.console.counted_line(kProgressBefore, v.counter, kProgressAfter);
  }
}

// The same loop with the usual case of each statement done in place: the
// end-of-file test and the line read on the backup's buffer, the trim and
// the join as views of it, the list line's print into the input file's
// buffer and the progress message as one write. Where a usual case does
// not hold, its statement runs as above.
//
// It relies on this rule of the loop: no variable's old value is read
// before its new one is assigned, and the line read, the trim and the join
// read only the value just assigned. So a pass of usual cases keeps the
// bytes of the current line and the list line where they already are, and
// only accounts in string space for the values the statements would leave
// (the trimmed line, the list line); it is taken only where no claim the
// statements make on the way could be refused (room for twice the line and
// the list line's ends), so the same claims fail at the same statements.
// The progress texts are literals, so the message made ahead is theirs.
void convert_lines(Runtime& rt, Conversion& v) {
  FileRecord* in = rt.files.record(kBackupFile);
  FileRecord* out = rt.files.record(kInputFile);
  if (in == nullptr || out == nullptr) {
    convert_by_statements(rt, v);
    return;
  }
  // Places set by the usual cases are the loop's own; the place before the
  // loop is back however it ends.
  struct KeepPlace {
    Place saved = current_place();
    ~KeepPlace() { set_current_place(saved); }
  } keep;
  char room[kPiece + 8];  // a list line made of the usual cases, when it must be printed
  char start[kPiece];     // the start of a line across the buffer's end
  for (;;) {
    // A usual line in the buffer answers the end-of-file test too.
    size_t length = usual_line_length(*in);
    if (length == kNoUsualLine) {
      if (!data_in_buffer(*in)) {
        StatementPlace at(kSiteEof);
        if (rt.files.eof(kBackupFile) != 0) break;
      }
      length = usual_line_length(*in);
      if (length == kNoUsualLine) {
        if (size_t n = usual_line_start(*in); n != kNoUsualLine) {
          convert_line_across(rt, v, n, start, room);
          continue;
        }
      }
    }
    convert_line(rt, v, *in, *out, length, room);
  }
}

void write_input_line(Runtime& rt, std::string_view line) {
  rt.files.select_output(kInputFile);
  rt.files.print_line(line);
}

}  // namespace vt
