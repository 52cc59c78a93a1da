// The screen texts of a run, in the order a run shows them: the title box,
// the prompt, the progress, the summary, and the lines of our own that the
// run adds (the finishing of an interrupted conversion, the put-back's
// line, a refused start). The error messages are the catalogue's
// (base/catalogue), the reasons after them base/reason's.
#ifndef VORTELAN_CONVERT_SCREEN_TEXTS_H_
#define VORTELAN_CONVERT_SCREEN_TEXTS_H_

#include <array>
#include <string>
#include <string_view>

namespace vt {

// The six lines of the title box, in CP437 bytes, each 43 characters wide.
const std::array<std::string, 6>& title_box();

constexpr std::string_view kPrompt = "Enter input ASCII data filename: ";
constexpr std::string_view kProgressBefore = "Line number";
constexpr std::string_view kProgressAfter = "processed...";
constexpr std::string_view kSummaryBefore = "FINISHED --";
constexpr std::string_view kSummaryAfter = "lines processed";
// Around the names of the input and the backup.
constexpr std::string_view kFinishingBefore = "Finishing the interrupted conversion of ";
constexpr std::string_view kFinishingFrom = " from ";
// The put-back's line after a report: kPutBackBefore, the input's name, the
// outcome's text and, but for kPutBackUnchanged, the backup's name.
constexpr std::string_view kPutBackBefore = "Input file ";
constexpr std::string_view kPutBackUnchanged = " unchanged";
constexpr std::string_view kPutBackFrom = " put back from ";
constexpr std::string_view kPutBackFailed = " not put back: the data is in ";
constexpr std::string_view kPutBackNoBackup = " not put back: another program changed ";
// Start-up's refusal of a program run with borrowed rights.
constexpr std::string_view kBorrowedRightsLine =
    "VORTELAN will not run set-user-ID or set-group-ID: the command interpreter it starts "
    "would get those rights. Install it without them.\r\n";

}  // namespace vt

#endif  // VORTELAN_CONVERT_SCREEN_TEXTS_H_
