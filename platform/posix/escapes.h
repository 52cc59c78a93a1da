// Every escape sequence the terminal and the screen model send, with its
// effect. Keep them all here: the bytes a terminal is sent are then one list
// to read, and a new one is added where the others are.
//
// ESC is 1Bh; CSI is ESC [. n is a count, r and c a row and a column, all
// decimal and from 1.
//
//   CSI n A        cursor up n rows, the column kept
//   CSI n B        cursor down n rows, the column kept
//   CSI n G        cursor to column n of its row
//   CSI r ; c H    cursor to row r, column c
//   CSI 2 K        the cursor's row erased, the cursor kept
//   CSI t ; b r    scrolling region rows t to b; homes the cursor
//   CSI r          scrolling region the whole screen again; homes the cursor
//   ESC 7          cursor saved
//   ESC 8          cursor restored to where it was saved
//   CSI 6 n        where is the cursor? answered CSI r ; c R (on the keys)
//   CSI ? 25 l     cursor hidden
//   CSI ? 25 h     cursor shown
//   CSI 1 SP q     cursor a blinking block
//   CSI 3 SP q     cursor a blinking underline
//   CSI 0 SP q     cursor in the terminal's own style
//
// Beside these only glyphs and four controls are sent: CR (to column 1),
// LF (down a row, scrolling at the bottom one), BS (left a column) and BEL.
#ifndef VORTELAN_PLATFORM_POSIX_ESCAPES_H_
#define VORTELAN_PLATFORM_POSIX_ESCAPES_H_

#include <string_view>

namespace vt::esc {

constexpr std::string_view kCsi = "\x1b[";

// The final bytes of the sequences with numbers, after CSI and the numbers.
constexpr char kCursorUp = 'A';      // CSI n A
constexpr char kCursorDown = 'B';    // CSI n B
constexpr char kCursorColumn = 'G';  // CSI n G
constexpr char kCursorTo = 'H';      // CSI r ; c H
constexpr char kScrollRegion = 'r';  // CSI t ; b r
constexpr char kNumberSeparator = ';';

constexpr std::string_view kEraseRow = "\x1b[2K";
constexpr std::string_view kScrollWholeScreen = "\x1b[r";
constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";
constexpr std::string_view kAskCursor = "\x1b[6n";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kBlockCursor = "\x1b[1 q";
constexpr std::string_view kUnderlineCursor = "\x1b[3 q";
constexpr std::string_view kOwnStyleCursor = "\x1b[0 q";

// The cursor as the terminal had it: shown, in its own style. One piece,
// as a signal handler sends it and cannot join strings.
constexpr std::string_view kCursorAsFound = "\x1b[?25h\x1b[0 q";
static_assert(kCursorAsFound.substr(0, kShowCursor.size()) == kShowCursor &&
              kCursorAsFound.substr(kShowCursor.size()) == kOwnStyleCursor);

}  // namespace vt::esc

#endif  // VORTELAN_PLATFORM_POSIX_ESCAPES_H_
