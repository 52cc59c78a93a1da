// The program's places: the offset that each step of a run makes the
// current place (`StatementPlace`), and that an error report prints. One
// map, top to bottom in the order a run takes the steps: start-up, the run
// sequence, the end. The values are fixed: reports show them and tests
// name them.
#ifndef VORTELAN_BASE_PLACES_H_
#define VORTELAN_BASE_PLACES_H_

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace vt {

enum ProgramPlace : uint16_t {
  // Start-up (failure/startup), before the statements.
  kStartReserve = 0x0003,  // the memory that reporting and ending need
  kStartVersion = 0x0007,
  kStartNo87 = 0x000B,
  kStartMachine = 0x000F,  // handlers, machine information, console
  kStartMemory = 0x0014,
  kStartConsoleFlags = 0x0019,
  kStartStringSpace = 0x001E,
  kStartStack = 0x0023,
  kStartRuntime = 0x0028,  // the run's own state: string space, files, console

  // The run sequence (convert/run_sequence): take the name.
  kSiteOutputFirst = 0x002C,
  kSiteTitle = 0x0031,
  kSiteTailTest = 0x0052,
  kSitePrompt = 0x005E,
  kSiteAnswer = 0x0075,
  kSiteAnswerEnd = 0x0081,
  kSiteTailName = 0x0093,
  // Refuse before the copy.
  kSiteBackupName = 0x00B4,
  kSiteCopyCommand = 0x00D7,
  kSiteFindInput = 0x00DA,
  kSiteFileKinds = 0x00DD,
  kSiteCheckOutput = 0x00E1,
  kSiteLockInput = 0x00E8,
  // The one place out of the run's order, by the value it was given: the
  // backup's list made to compare, within the looks at an earlier run's
  // record and at a converted input (convert/earlier_run).
  kSiteBackupList = 0x00EB,
  kSiteClaim = 0x00EC,
  // Look at what an earlier run left.
  kSiteJournalRecords = 0x00ED,
  kSiteConvertedInput = 0x00EE,
  kSiteReadOnlyInput = 0x00EF,
  kSiteLineEnds = 0x00F0,
  kSiteSiblings = 0x00F1,
  // Make the backup safe.
  kSiteInterpreter = 0x00F2,  // an old backup prepared, then the copy
  kSiteLockBackup = 0x00FF,
  kSiteOpenBackup = 0x010C,
  kSiteCheckBackup = 0x0117,
  kSiteCommitBackup = 0x0121,
  // Convert into the input (convert/conversion for the loop).
  kSiteRecordCut = 0x0125,
  kSiteOpenInput = 0x0129,
  kSiteEof = 0x0140,
  kSiteLineRead = 0x0155,
  kSiteTrim = 0x0169,
  kSiteListLine = 0x018D,
  kSiteWriteList = 0x01A8,
  kSiteProgress = 0x01C6,
  // Confirm and summarise.
  kSiteWriteClosing = 0x01E3,
  kSiteCommitList = 0x01EE,
  kSiteCloseBackup = 0x01F4,
  kSiteCloseInput = 0x0200,
  kSiteFilesKept = 0x0210,
  kSiteJournalDone = 0x0214,
  kSiteSummary = 0x0219,

  // The end (failure/end_sequence), after the last of the statements.
  kEndPutBack = 0x0221,
  kEndReport = 0x0224,
  kEndClose = 0x022A,
  kEndUnlock = 0x022D,
  kEndKeyPrompt = 0x0230,
  kEndBreakCheck = 0x0236,
  kEndVectors = 0x023B,
};

// Every place above, in the same order: a report names one step only if no
// two share a value, and the map reads as the run only if they rise.
inline constexpr ProgramPlace kProgramPlaces[] = {
    kStartReserve,
    kStartVersion,
    kStartNo87,
    kStartMachine,
    kStartMemory,
    kStartConsoleFlags,
    kStartStringSpace,
    kStartStack,
    kStartRuntime,
    kSiteOutputFirst,
    kSiteTitle,
    kSiteTailTest,
    kSitePrompt,
    kSiteAnswer,
    kSiteAnswerEnd,
    kSiteTailName,
    kSiteBackupName,
    kSiteCopyCommand,
    kSiteFindInput,
    kSiteFileKinds,
    kSiteCheckOutput,
    kSiteLockInput,
    kSiteBackupList,
    kSiteClaim,
    kSiteJournalRecords,
    kSiteConvertedInput,
    kSiteReadOnlyInput,
    kSiteLineEnds,
    kSiteSiblings,
    kSiteInterpreter,
    kSiteLockBackup,
    kSiteOpenBackup,
    kSiteCheckBackup,
    kSiteCommitBackup,
    kSiteRecordCut,
    kSiteOpenInput,
    kSiteEof,
    kSiteLineRead,
    kSiteTrim,
    kSiteListLine,
    kSiteWriteList,
    kSiteProgress,
    kSiteWriteClosing,
    kSiteCommitList,
    kSiteCloseBackup,
    kSiteCloseInput,
    kSiteFilesKept,
    kSiteJournalDone,
    kSiteSummary,
    kEndPutBack,
    kEndReport,
    kEndClose,
    kEndUnlock,
    kEndKeyPrompt,
    kEndBreakCheck,
    kEndVectors,
};

constexpr bool places_rise() {
  for (size_t i = 1; i < std::size(kProgramPlaces); ++i) {
    if (kProgramPlaces[i - 1] >= kProgramPlaces[i]) return false;
  }
  return true;
}
static_assert(places_rise(), "the program's places must be distinct and rising");

}  // namespace vt

#endif  // VORTELAN_BASE_PLACES_H_
