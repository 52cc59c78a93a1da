#include "convert/run_sequence.h"

#include <cstdint>
#include <optional>
#include <string>

#include "answer/command_tail.h"
#include "answer/prompted_answer.h"
#include "base/error.h"
#include "base/places.h"
#include "base/string_space.h"
#include "convert/backup.h"
#include "convert/conversion.h"
#include "convert/earlier_run.h"
#include "convert/held_files.h"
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

// The line that says an interrupted conversion is finished.
void show_finishing(Console& out, std::string_view input, std::string_view backup) {
  out.text(kFinishingBefore);
  out.text(input);
  out.text(kFinishingFrom);
  out.line(backup);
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

// What one phase of the run hands the next.
struct RunState {
  explicit RunState(StringSpace& strings) : input(strings), backup(strings), command(strings) {}
  Text input;
  Text backup;
  Text command;             // the copy command
  std::string given;        // the command tail as typed; empty for a prompted name
  RunFiles files;           // what the looks found, held by handle from the locks on
  bool recovering = false;  // an interrupted conversion is finished from its backup
};

// What a put-back needs, kept before the open for writing; a device holds
// nothing to put back.
void keep_input_for_put_back(Runtime& rt, const RunState& r) {
  if (device_code(r.input.view()) != kDeviceNone) return;
  InputKeeping keeping{std::string(r.input.view()), std::string(r.backup.view())};
  keeping.recovering = r.recovering;
  keeping.compared = r.files.compared;
  rt.handover.keep_input(std::move(keeping));
}

// One step of the run at its place: the place an error in it reports.
template <class Step>
void at(uint16_t site, const Step& step) {
  StatementPlace place(site);
  step();
}

// Take the name: before the title, only where standard output goes.
void take_the_name(Runtime& rt, RunState& r) {
  at(kSiteOutputFirst, [&] { check_output_first(rt, command_tail_text(rt.dos)); });
  // guards: output onto the data (55), before a byte reaches it
  at(kSiteTitle, [&] { show_title(rt.console); });
  take_input_name(rt, r.input, r.given);
}

// Refuse before the copy: the names, the files they reach and who holds
// them, each looked at once; from the locks on the files are held by handle.
void refuse_before_copy(Runtime& rt, RunState& r) {
  RunFiles& files = r.files;
  at(kSiteBackupName, [&] {
    form_backup_name(r.input.view(), r.backup);
    refuse_backup_elsewhere(r.input.view());
  });
  // guards: a backup name outside the input's folder (64)
  at(kSiteCopyCommand,
     [&] { form_copy_command(rt.dos, r.input.view(), r.backup.view(), r.command); });
  // guards: a name the interpreter would read as its own (64)
  files.input.name = r.input.view();
  files.backup.name = r.backup.view();
  at(kSiteFindInput, [&] { find_input(rt, files, r.given, r.command.view()); });
  // guards: one name, one file; no input made from an old backup (53)
  at(kSiteFileKinds, [&] { check_file_kinds(rt, files); });
  // guards: only plain files of their own; nothing waits on a FIFO (75)
  at(kSiteCheckOutput, [&] { check_output(rt, files); });
  // guards: standard output onto the input or backup (55)
  at(kSiteLockInput, [&] { lock_input(rt, files); });
  // guards: one run per file, other programs' locks (70)
  at(kSiteClaim, [&] {
    claim_journal(rt, files);
    test_backup_locks(rt, files);
  });
  // guards: one run per backup, other programs' locks on it (70)
}

// Look at what an earlier run left, and at what the input holds. The
// journal's steps come in the order convert/journal.h gives: a conversion
// that its record says was cut short is finished from its backup, which
// holds the data, instead of having what the input holds copied over it.
void look_at_earlier_run(Runtime& rt, RunState& r) {
  at(kSiteJournalRecords, [&] {
    const std::optional<HeldJournal>& journal = rt.handover.journal();
    if (!journal || !journal->earlier_cut) return;
    r.recovering = finishes_cut(rt, *journal->earlier_cut, r.files);
    show_finishing(rt.console, r.input.view(), r.backup.view());
  });
  // guards: a cut conversion's data, in its backup, copied over (70, 75)
  if (!r.recovering) at(kSiteConvertedInput, [&] { refuse_converted(rt, r.files); });
  // guards: a converted file converted again (58)
  at(kSiteReadOnlyInput, [&] { refuse_read_only_input(rt, r.files); });
  // guards: a backup made for a run that could not write (75)
  at(kSiteLineEnds, [&] { check_line_ends(rt, r.files, r.recovering); });
  // guards: rows joined by line feeds alone, UTF-16 text (5)
  if (!r.recovering) at(kSiteSiblings, [&] { refuse_sibling_converted(rt, r.files); });
  // guards: a sibling's only data, in the backup, copied over (70)
}

// Make the backup safe: the copy (none when finishing from the backup),
// then the file it made held, checked against the input and on the disk.
void make_backup_safe(Runtime& rt, RunState& r) {
  RunFiles& files = r.files;
  if (!r.recovering) {
    at(kSiteInterpreter, [&] {
      prepare_backup(rt, files);
      run_copy_command(rt, r.command.view());
    });
    // guards: an old backup changed by a refused run; one in the copy's way (75)
  }
  at(kSiteLockBackup, [&] {
    lock_backup(rt, files);
    give_backup_rights(rt, files);
  });
  // guards: a link made under the backup meanwhile (75), a backup more open than its input
  at(kSiteOpenBackup, [&] {
    rt.files.open(files.backup.name, kBackupFile, kNoRecordLength, kModeInput);
    check_file1(rt, files);
  });
  // guards: a file 1 other than the backup the run holds (75)
  at(kSiteCheckBackup, [&] { check_backup(rt, files, !r.recovering); });
  // guards: a failed copy with an older backup in the way (75)
  at(kSiteCommitBackup, [&] { commit_backup(rt); });
  // guards: a backup lost to a power cut once the input is cut
}

// Convert into the input: opened for writing through the name, checked
// against what the backup check compared, then the loop and the closing line.
void convert_into_input(Runtime& rt, RunState& r, Conversion& v,
                        void (*convert)(Runtime&, Conversion&)) {
  if (!r.recovering) at(kSiteRecordCut, [&] { record_cut(rt, r.files); });
  // guards: a cut before a record on the disk names its backup
  at(kSiteOpenInput, [&] {
    keep_input_for_put_back(rt, r);
    rt.files.open(r.input.view(), kInputFile, kNoRecordLength, kModeOutput);
    rt.handover.input_opened();
    check_open_for_writing(rt, r.files);
  });
  // guards: an input saved over or appended to since the backup check (75)
  try {
    convert(rt, v);
  } catch (const Error& error) {
    name_input_for_line_feed(error, r.input.view());
    throw;
  }
  at(kSiteWriteClosing, [&] { write_input_line(rt, kClosingLine); });
}

// Confirm and summarise: the files closed, then looked at again, before the
// summary says the conversion is done.
void confirm_and_summarise(Runtime& rt, RunState& r, const Conversion& v) {
  at(kSiteCommitList, [&] { rt.files.commit(kInputFile); });
  // guards: a summary of a list that a power cut could still take
  at(kSiteCloseBackup, [&] { rt.files.close({kBackupFile}); });
  at(kSiteCloseInput, [&] { rt.files.close({kInputFile}); });
  at(kSiteFilesKept, [&] { check_files_kept(rt, r.files); });
  // guards: a backup or input changed by another program during the run (75)
  at(kSiteJournalDone, [&] { finish_journal(rt); });
  at(kSiteSummary, [&] {
    rt.console.line();
    rt.console.counted_line(kSummaryBefore, v.counter, kSummaryAfter);
  });
}

// The run as its phases, in their order.
//
// The rule of the order: a check that cannot decide passes and leaves the
// error to the step that owns it (a device, a name that a later step
// refuses in its own place, a file that is not there), so each fault has
// one step that reports it, and the order of the steps is the order of the
// errors a user sees. Moving a step changes which error a run with two
// faults reports. A step that is a safeguard (the manual's SAFEGUARDS) is
// followed by one line that says what it guards against.
void run(Runtime& rt, void (*convert)(Runtime&, Conversion&)) {
  RunState r(rt.strings);
  take_the_name(rt, r);
  refuse_before_copy(rt, r);
  look_at_earlier_run(rt, r);
  make_backup_safe(rt, r);
  Conversion v(rt.strings);
  convert_into_input(rt, r, v, convert);
  confirm_and_summarise(rt, r, v);
}

}  // namespace

void run_sequence(Runtime& rt) {
  run(rt, convert_lines);
}

void run_sequence_by_statements(Runtime& rt) {
  run(rt, convert_by_statements);
}

}  // namespace vt
