// The screen texts of a run.
#ifndef VORTELAN_CONVERT_TITLE_H_
#define VORTELAN_CONVERT_TITLE_H_

#include <array>
#include <string>

namespace vt {

// The six lines of the title box, in CP437 bytes, each 43 characters wide.
const std::array<std::string, 6>& title_box();

constexpr const char* kPrompt = "Enter input ASCII data filename: ";
constexpr const char* kProgressBefore = "Line number";
constexpr const char* kProgressAfter = "processed...";
constexpr const char* kSummaryBefore = "FINISHED --";
constexpr const char* kSummaryAfter = "lines processed";

}  // namespace vt

#endif  // VORTELAN_CONVERT_TITLE_H_
