#include "convert/run_sequence.h"

#include <cstdint>
#include <string>

#include "base/byte_copy.h"
#include "base/error.h"
#include "base/string_space.h"
#include "convert/backup.h"
#include "convert/earlier_run.h"
#include "convert/journal.h"
#include "convert/line_ends.h"
#include "convert/list_line.h"
#include "convert/locks.h"
#include "convert/refusals.h"
#include "convert/run_files.h"
#include "convert/title.h"
#include "textfile/device_name.h"
#include "textfile/usual_lines.h"

namespace vt {

namespace {

// Call sites of the statements: the offsets an error report prints.
enum Site : uint16_t {
  kSiteOutputFirst = 0x002C,
  kSiteTitle = 0x0031,
  kSiteTailTest = 0x0052,
  kSitePrompt = 0x005E,
  kSiteAnswer = 0x0075,
  kSiteAnswerEnd = 0x0081,
  kSiteTailName = 0x0093,
  kSiteBackupName = 0x00B4,
  kSiteCopyCommand = 0x00D7,
  kSiteFindInput = 0x00DA,
  kSiteFileKinds = 0x00DD,
  kSiteCheckOutput = 0x00E1,
  kSiteLockInput = 0x00E8,
  kSiteClaim = 0x00EC,
  kSiteJournalRecords = 0x00ED,
  kSiteConvertedInput = 0x00EE,
  kSiteReadOnlyInput = 0x00EF,
  kSiteLineEnds = 0x00F0,
  kSiteSiblings = 0x00F1,
  kSiteInterpreter = 0x00F2,
  kSiteLockBackup = 0x00FF,
  kSiteOpenBackup = 0x010C,
  kSiteCheckBackup = 0x0117,
  kSiteKeepBackup = 0x011C,
  kSiteCommitBackup = 0x0121,
  kSiteRecordCut = 0x0125,
  kSiteOpenInput = 0x0129,
  kSiteEof = 0x0140,
  kSiteLineRead = 0x0155,
  kSiteTrim = 0x0169,
  kSiteListLine = 0x018D,
  kSiteWriteList = 0x01A8,
  kSiteProgress = 0x01C6,
  kSiteWriteClosing = 0x01E3,
  kSiteCommitList = 0x01EE,
  kSiteCloseBackup = 0x01F4,
  kSiteCloseInput = 0x0200,
  kSiteFilesKept = 0x0210,
  kSiteJournalDone = 0x0214,
  kSiteSummary = 0x0219,
};

void show_title(Console& out) {
  out.line();
  out.line();
  for (const std::string& line : title_box()) out.line(line);
  out.line();
}

// The name from the command tail, or typed at the prompt; `given` is the
// tail as typed, before its letters were upper-cased (empty for a prompted
// name).
void take_input_name(Runtime& rt, const NameSources& names, Text& input, std::string& given) {
  Text tail(rt.strings);
  {
    StatementPlace at(kSiteTailTest);
    tail.assign(names.command_tail(rt.dos));
  }
  if (tail.empty()) {
    {
      StatementPlace at(kSitePrompt);
      rt.console.text(kPrompt);
    }
    {
      StatementPlace at(kSiteAnswer);
      names.prompted_answer(rt, input);
    }
    StatementPlace at(kSiteAnswerEnd);
    rt.console.line_end();
    rt.console.line_end();
    return;
  }
  StatementPlace at(kSiteTailName);
  input.assign(names.command_tail(rt.dos));
  if (names.tail_as_given != nullptr) given = names.tail_as_given(rt.dos);
}

void write_line(Runtime& rt, std::string_view line) {
  rt.files.select_output(kInputFile);
  rt.files.print_line(line);
}

// The variables of the conversion loop.
struct Conversion {
  explicit Conversion(StringSpace& strings) : current(strings), list(strings) {}
  // Counts every line a file can hold; it does not wrap.
  int64_t counter = 0;
  Text current;
  Text list;
};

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
      write_line(rt, v.list.view());
    }
    StatementPlace at(kSiteProgress);
    rt.console.counted_line(kProgressBefore, v.counter, kProgressAfter);
  }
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
      write_line(rt, std::string_view(room, v.list.size()));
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
      write_line(rt, v.list.view());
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
  StringSpace& strings = rt.strings;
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
    std::string_view prefix = list_prefix(v.counter == 0);
    std::string_view text;
    bool usual =
        length != kNoUsualLine && strings.holds(2 * length + prefix.size() + kListSuffix.size());
    if (usual) {
      text = trim_blanks(take_usual_line(*in, length));
      v.current.assign_unread(text.size());
      if (text.empty()) continue;
      v.list.assign_unread(prefix.size() + text.size() + kListSuffix.size());
    } else {
      if (!read_and_join(rt, v)) continue;
      text = v.current.view();
    }
    ++v.counter;
    if (!print_usual_line(*out, prefix, text, kListSuffix)) {
      if (usual) {
        print_usual(rt, v, *out, prefix, text, {}, room);
        continue;
      }
      StatementPlace at(kSiteWriteList);
      write_line(rt, v.list.view());
    }
    set_current_place(Place{kStatementSegment, kSiteProgress});
    rt.console.counted_line_of_literals(kProgressBefore, v.counter, kProgressAfter);
  }
}

// The names, then the looks before the copy, each in its place: kinds,
// links and owners; the locks and the claim; what an earlier run left; a
// read-only input. What the looks found is kept in `files` for the steps
// after, which hold the files by handle from there.
void look_before_copy(Runtime& rt, RunFiles& files, std::string_view given,
                      std::string_view command) {
  {
    StatementPlace at(kSiteFindInput);
    find_input(rt, files, given, command);
  }
  {
    StatementPlace at(kSiteFileKinds);
    check_file_kinds(rt, files);
  }
  {
    StatementPlace at(kSiteCheckOutput);
    check_output(rt, files);
  }
  {
    StatementPlace at(kSiteLockInput);
    lock_input(rt, files);
  }
  StatementPlace at(kSiteClaim);
  claim_journal(rt, files);
  test_backup_locks(rt, files);
}

// After the copy: the backup held and locked, given the input's rights,
// opened as file 1, checked against the input and committed.
void take_backup(Runtime& rt, RunFiles& files, bool recovering) {
  {
    StatementPlace at(kSiteLockBackup);
    lock_backup(rt, files);
    give_backup_rights(rt, files);
  }
  {
    StatementPlace at(kSiteOpenBackup);
    rt.files.open(files.backup.name, kBackupFile, kNoRecordLength, kModeInput);
    check_file1(rt, files);
  }
  {
    StatementPlace at(kSiteCheckBackup);
    check_backup(rt, files, !recovering);
  }
  StatementPlace at(kSiteCommitBackup);
  commit_backup(rt);
}

void run(Runtime& rt, const NameSources& names, void (*convert)(Runtime&, Conversion&)) {
  Console& out = rt.console;
  {
    StatementPlace at(kSiteOutputFirst);
    check_output_first(rt, names.command_tail(rt.dos));
  }
  {
    StatementPlace at(kSiteTitle);
    show_title(out);
  }

  Text input(rt.strings);
  std::string given;
  take_input_name(rt, names, input, given);

  Text backup(rt.strings);
  Text command(rt.strings);
  {
    StatementPlace at(kSiteBackupName);
    form_backup_name(input.view(), backup);
    refuse_backup_elsewhere(input.view());
  }
  {
    StatementPlace at(kSiteCopyCommand);
    form_copy_command(rt.dos, input.view(), backup.view(), command);
  }
  RunFiles files;
  files.input.name = input.view();
  files.backup.name = backup.view();
  look_before_copy(rt, files, given, command.view());

  // The journal's steps come in the order convert/journal.h gives. A
  // conversion that it says was cut short is finished from its backup,
  // which holds the data, instead of having what the input holds copied
  // over that backup.
  bool recovering = false;
  {
    StatementPlace at(kSiteJournalRecords);
    const std::optional<HeldJournal>& journal = rt.handover.journal();
    if (journal && journal->earlier_cut) {
      recovering = finishes_cut(rt, *journal->earlier_cut, files);
      out.text(kFinishingBefore);
      out.text(input.view());
      out.text(kFinishingFrom);
      out.line(backup.view());
    }
  }
  if (!recovering) {
    StatementPlace at(kSiteConvertedInput);
    refuse_converted(rt, files);
  }
  {
    StatementPlace at(kSiteReadOnlyInput);
    refuse_read_only_input(rt, files);
  }
  {
    StatementPlace at(kSiteLineEnds);
    check_line_ends(rt, files, recovering);
  }
  if (!recovering) {
    StatementPlace at(kSiteSiblings);
    refuse_sibling_converted(rt, files);
  }
  if (!recovering) {
    // The old backup is changed only once every look has passed: a refused
    // run leaves it as it was.
    StatementPlace at(kSiteInterpreter);
    prepare_backup(rt, files);
    run_copy_command(rt, command.view());
  }
  take_backup(rt, files, recovering);
  if (!recovering) {
    // Recorded before the open for writing, which cuts a file that it has
    // to make anew: nothing is cut before this record is on the disk. An
    // earlier run's record stands for a recovery.
    StatementPlace at(kSiteRecordCut);
    record_cut(rt, files);
  }
  {
    StatementPlace at(kSiteOpenInput);
    // A device holds nothing to put back.
    if (device_code(input.view()) == kDeviceNone) {
      InputKeeping keeping{std::string(input.view()), std::string(backup.view())};
      keeping.recovering = recovering;
      keeping.compared = files.compared;
      rt.handover.keep_input(std::move(keeping));
    }
    rt.files.open(input.view(), kInputFile, kNoRecordLength, kModeOutput);
    rt.handover.input_opened();
    check_open_for_writing(rt, files);
  }

  Conversion v(rt.strings);
  try {
    convert(rt, v);
  } catch (const Error& error) {
    name_input_for_line_feed(error, input.view());
    throw;
  }

  {
    StatementPlace at(kSiteWriteClosing);
    write_line(rt, kClosingLine);
  }
  {
    // The list on the disk before the summary says it is done: a power cut
    // after it leaves the list whole.
    StatementPlace at(kSiteCommitList);
    rt.files.commit(kInputFile);
  }
  {
    StatementPlace at(kSiteCloseBackup);
    rt.files.close({kBackupFile});
  }
  {
    StatementPlace at(kSiteCloseInput);
    rt.files.close({kInputFile});
  }
  {
    StatementPlace at(kSiteFilesKept);
    check_files_kept(rt, files);
  }
  {
    StatementPlace at(kSiteJournalDone);
    finish_journal(rt);
  }
  StatementPlace at(kSiteSummary);
  out.line();
  out.counted_line(kSummaryBefore, v.counter, kSummaryAfter);
}

}  // namespace

void run_sequence(Runtime& rt, const NameSources& names) {
  run(rt, names, convert_lines);
}

void run_sequence_by_statements(Runtime& rt, const NameSources& names) {
  run(rt, names, convert_by_statements);
}

}  // namespace vt
