#include "convert/run_sequence.h"

#include <cstdint>
#include <string>

#include "answer/command_tail.h"
#include "answer/prompted_answer.h"
#include "base/error.h"
#include "base/places.h"
#include "base/string_space.h"
#include "convert/backup.h"
#include "convert/conversion.h"
#include "convert/earlier_run.h"
#include "convert/journal.h"
#include "convert/line_ends.h"
#include "convert/list_line.h"
#include "convert/locks.h"
#include "convert/refusals.h"
#include "convert/screen_texts.h"
#include "runtime/run_files.h"
#include "textfile/device_name.h"

namespace vt {

namespace {

void show_title(Console& out) {
  out.line();
  out.line();
  for (const std::string& line : title_box()) out.line(line);
  out.line();
}

// The name from the command tail, or typed at the prompt; `given` is the
// tail as typed, before its letters were upper-cased (empty for a prompted
// name).
void take_input_name(Runtime& rt, Text& input, std::string& given) {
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
  given = command_tail_as_given(rt.dos);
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

void run(Runtime& rt, void (*convert)(Runtime&, Conversion&)) {
  Console& out = rt.console;
  {
    StatementPlace at(kSiteOutputFirst);
    check_output_first(rt, command_tail_text(rt.dos));
  }
  {
    StatementPlace at(kSiteTitle);
    show_title(out);
  }

  Text input(rt.strings);
  std::string given;
  take_input_name(rt, input, given);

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

  // An interrupted run is finished from its backup, which holds the data,
  // instead of having its partial list copied over that backup.
  bool recovering = false;
  {
    StatementPlace at(kSiteEarlierRun);
    recovering = check_earlier_run(rt, files) == EarlierRun::kInterrupted;
    if (recovering) {
      out.text(kFinishingBefore);
      out.text(input.view());
      out.text(kFinishingFrom);
      out.line(backup.view());
    }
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
    {
      StatementPlace at(kSitePrepareBackup);
      prepare_backup(rt, files);
    }
    StatementPlace at(kSiteInterpreter);
    run_copy_command(rt, command.view());
  }
  take_backup(rt, files, recovering);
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
    write_input_line(rt, kClosingLine);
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
    release_journal(rt.dos, rt.handover);
  }
  StatementPlace at(kSiteSummary);
  out.line();
  out.counted_line(kSummaryBefore, v.counter, kSummaryAfter);
}

}  // namespace

void run_sequence(Runtime& rt) {
  run(rt, convert_lines);
}

void run_sequence_by_statements(Runtime& rt) {
  run(rt, convert_by_statements);
}

}  // namespace vt
