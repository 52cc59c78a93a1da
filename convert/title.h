// The screen texts of a run.
#ifndef VORTELAN_CONVERT_TITLE_H_
#define VORTELAN_CONVERT_TITLE_H_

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

}  // namespace vt

#endif  // VORTELAN_CONVERT_TITLE_H_
