#include "convert/run_sequence.h"

#include <cstdint>
#include <string>

#include "answer/answer.h"
#include "convert/backup.h"
#include "convert/guards.h"
#include "convert/list_line.h"
#include "convert/title.h"
#include "failure/error.h"
#include "failure/string_space.h"

namespace vt {

namespace {

// Call sites of the statements: the offsets an error report prints.
enum Site : uint16_t {
  kSiteTitle = 0x0031,
  kSiteTailTest = 0x0052,
  kSitePrompt = 0x005E,
  kSiteAnswer = 0x0075,
  kSiteAnswerEnd = 0x0081,
  kSiteTailName = 0x0093,
  kSiteBackupName = 0x00B4,
  kSiteCopyCommand = 0x00D7,
  kSiteCheckOutput = 0x00E1,
  kSiteLockInput = 0x00E8,
  kSiteInterpreter = 0x00F2,
  kSiteOpenBackup = 0x010C,
  kSiteCheckBackup = 0x0117,
  kSiteOpenInput = 0x0129,
  kSiteEof = 0x0140,
  kSiteLineRead = 0x0155,
  kSiteTrim = 0x0169,
  kSiteListLine = 0x018D,
  kSiteWriteList = 0x01A8,
  kSiteProgress = 0x01C6,
  kSiteWriteClosing = 0x01E3,
  kSiteCloseBackup = 0x01F4,
  kSiteCloseInput = 0x0200,
  kSiteSummary = 0x0219,
};

constexpr int kBackupFile = 1;
constexpr int kInputFile = 2;

void show_title(Console& out) {
  out.line();
  out.line();
  for (const std::string& line : title_box()) out.line(line);
  out.line();
}

// Step 2: the name from the command tail, or typed at the prompt.
void take_input_name(Runtime& rt, Text& input) {
  Text tail(rt.strings);
  {
    StatementPlace at(kSiteTailTest);
    tail.assign(command_tail_text(rt.dos));
  }
  if (tail.empty()) {
    {
      StatementPlace at(kSitePrompt);
      rt.console.text(kPrompt);
    }
    {
      StatementPlace at(kSiteAnswer);
      prompted_answer(rt, input);
    }
    StatementPlace at(kSiteAnswerEnd);
    rt.console.line_end();
    rt.console.line_end();
    return;
  }
  StatementPlace at(kSiteTailName);
  input.assign(command_tail_text(rt.dos));
}

void write_line(Runtime& rt, std::string_view line) {
  rt.files.select_output(kInputFile);
  rt.files.print_line(line);
}

}  // namespace

void run_sequence(Runtime& rt) {
  Console& out = rt.console;
  {
    StatementPlace at(kSiteTitle);
    show_title(out);
  }

  Text input(rt.strings);
  take_input_name(rt, input);

  Text backup(rt.strings);
  Text command(rt.strings);
  {
    StatementPlace at(kSiteBackupName);
    form_backup_name(input.view(), backup);
  }
  {
    StatementPlace at(kSiteCopyCommand);
    form_copy_command(input.view(), backup.view(), command);
  }
  {
    StatementPlace at(kSiteCheckOutput);
    check_output(rt, input.view(), backup.view());
  }
  {
    StatementPlace at(kSiteLockInput);
    lock_input(rt, input.view());
  }
  {
    StatementPlace at(kSiteInterpreter);
    run_copy_command(rt, command.view());
  }

  {
    StatementPlace at(kSiteOpenBackup);
    rt.files.open(backup.view(), kBackupFile, kNoRecordLength, kModeInput);
  }
  {
    StatementPlace at(kSiteCheckBackup);
    check_backup(rt, input.view(), backup.view());
  }
  {
    StatementPlace at(kSiteOpenInput);
    rt.files.open(input.view(), kInputFile, kNoRecordLength, kModeOutput);
  }

  // Counts every line a file can hold; it does not wrap.
  int64_t counter = 0;
  Text current(rt.strings);
  Text list(rt.strings);
  for (;;) {
    {
      StatementPlace at(kSiteEof);
      if (rt.files.eof(kBackupFile) != 0) break;
    }
    {
      StatementPlace at(kSiteLineRead);
      rt.files.select_input(kBackupFile);
      rt.files.line_read(current);
    }
    {
      StatementPlace at(kSiteTrim);
      current.assign(trim_blanks(current.view()));
    }
    if (current.empty()) continue;
    {
      StatementPlace at(kSiteListLine);
      list.assign_join(list_prefix(counter == 0), current.view(), kListSuffix);
    }
    ++counter;
    {
      StatementPlace at(kSiteWriteList);
      write_line(rt, list.view());
    }
    StatementPlace at(kSiteProgress);
    out.counted_line(kProgressBefore, counter, kProgressAfter);
  }

  {
    StatementPlace at(kSiteWriteClosing);
    write_line(rt, kClosingLine);
  }
  {
    StatementPlace at(kSiteCloseBackup);
    rt.files.close({kBackupFile});
  }
  {
    StatementPlace at(kSiteCloseInput);
    rt.files.close({kInputFile});
  }
  StatementPlace at(kSiteSummary);
  out.line();
  out.counted_line(kSummaryBefore, counter, kSummaryAfter);
}

}  // namespace vt
