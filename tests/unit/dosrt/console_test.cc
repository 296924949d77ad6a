/*
 * Checks the bytes that one printed item turns into on the screen, standard output and standard
 * error, and the column it leaves behind. The caller owns the column: each call to renderItem
 * reads it to decide whether the item must move to a new row, then updates it for the next call.
 * The table checks single items from a given column; the later tests chain items or look at cursor
 * controls and numbers.
 */
#include "dosrt/console.h"

#include <gtest/gtest.h>

#include <string>

#include "dosrt/number_format.h"

namespace {

constexpr auto kScreen = ConsoleDestination::screen;
constexpr auto kStdout = ConsoleDestination::standardOutput;
constexpr auto kStderr = ConsoleDestination::standardError;

struct ItemCase {
  const char* label;
  ConsoleDestination destination;
  // Counted from 1, so 81 means that a row of 80 is exactly full and the next byte needs a new
  // row.
  int column;  // before the item
  std::string text;
  bool lineEnd;  // printLine rather than printText
  std::string bytes;
  // On standard error this equals the column before the item in each row of the table, as in the
  // 22 bytes that start and end at 60.
  int columnAfter;
};

std::ostream& operator<<(std::ostream& out, const ItemCase& c) { return out << c.label; }

std::string x(int n) { return std::string(n, 'x'); }

// An item stays if column plus length is at most 81: 60 + 21 = 81 stays, 60 + 22 = 82 moves, and
// the column is then 1 + 22 = 23. At column 1 even 200 bytes get no line end in front; the screen
// then breaks them at 80. A TAB goes to the next of columns 9, 17 and so on: "a\tb" from 5 passes
// 6 and 9 and ends at 10.
const ItemCase kItems[] = {
    // The fit rule, the same for both destinations.
    {"21 bytes at column 60 stay (stdout)", kStdout, 60, x(21), false, x(21), 81},
    {"21 bytes at column 60 stay (screen)", kScreen, 60, x(21), false, x(21), 81},
    {"22 bytes at column 60 move (stdout)", kStdout, 60, x(22), false, "\r\n" + x(22), 23},
    {"22 bytes at column 60 move (screen)", kScreen, 60, x(22), false, "\r\n" + x(22), 23},
    {"a byte at column 81 moves (stdout)", kStdout, 81, "y", false, "\r\ny", 2},
    {"a byte at column 81 moves (screen)", kScreen, 81, "y", false, "\r\ny", 2},
    {"200 bytes at column 1 (stdout)", kStdout, 1, x(200), true, x(200) + "\r\n", 1},
    {"200 bytes at column 1 (screen)", kScreen, 1, x(200), true,
     x(80) + "\r\n" + x(80) + "\r\n" + x(40) + "\r\n", 1},
    {"an empty item at column 81 fits", kStdout, 81, "", false, "", 81},
    {"an empty item past column 81 (stdout)", kStdout, 82, "", false, "\r\n", 1},
    {"an empty line past column 81", kStdout, 90, "", true, "\r\n\r\n", 1},
    {"printLine of x (stdout)", kStdout, 1, "x", true, "x\r\n", 1},
    {"printLine of x (screen)", kScreen, 1, "x", true, "x\r\n", 1},
    {"printLine of nothing (stdout)", kStdout, 5, "", true, "\r\n", 1},
    {"printLine of nothing (screen)", kScreen, 5, "", true, "\r\n", 1},

    // Standard output: bytes as they are, CR and LF as CR LF, no wrapping.
    {"CR and LF become CR LF", kStdout, 1, "a\rb\nc", false, "a\r\nb\r\nc", 2},
    {"CR LF inside is two line ends", kStdout, 1, "a\r\nb", false, "a\r\n\r\nb", 2},
    {"no wrap at the width", kStdout, 1, x(100), false, x(100), 101},
    {"TAB from column 1", kStdout, 1, "\t", false, "\t", 9},
    {"TAB from column 8", kStdout, 8, "\t", false, "\t", 9},
    {"TAB from column 9", kStdout, 9, "\t", false, "\t", 17},
    {"TAB inside text", kStdout, 5, "a\tb", false, "a\tb", 10},
    {"VT resets the column", kStdout, 30, "ab\x0b", false, "ab\x0b", 1},
    {"FF resets the column", kStdout, 30, "ab\x0c", false, "ab\x0c", 1},
    {"other control bytes as they are", kStdout, 1, "\x07\x01\x1b\x1c", false, "\x07\x01\x1b\x1c",
     5},
    {"high bytes as they are", kStdout, 1, "\x81\xe1", false, "\x81\xe1", 3},

    // The screen: glyphs of the DOS character set, wrapping at the width.
    {"80 bytes then a line end fill one row", kScreen, 1, x(80), true, x(80) + "\r\n", 1},
    {"a byte beyond column 80 starts the next row", kScreen, 1, x(81), false, x(80) + "\r\n" + "x",
     2},
    {"0x81 shows as u with diaeresis", kScreen, 1, "\x81", false, "\xc3\xbc", 2},
    {"0xE1 shows as sharp s", kScreen, 1, "\xe1", false, "\xc3\x9f", 2},
    {"byte 1 shows its glyph", kScreen, 1, "\x01", false, "\xe2\x98\xba", 2},
    {"ESC shows its glyph", kScreen, 1, "\x1b", false, "\xe2\x86\x90", 2},
    {"byte 127 shows its glyph", kScreen, 1, "\x7f", false, "\xe2\x8c\x82", 2},
    {"BEL rings and leaves the column", kScreen, 10, "\x07", false, "\x07", 10},
    {"TAB from column 1 writes blanks", kScreen, 1, "\t", false, std::string(8, ' '), 9},
    {"TAB from column 8 writes one blank", kScreen, 8, "\t", false, " ", 9},
    {"TAB from column 9", kScreen, 9, "a\t", false, "a" + std::string(7, ' '), 17},
    {"TAB from column 80", kScreen, 80, "\t", false, " ", 81},
    {"CR is a line end", kScreen, 1, "a\rb", false, "a\r\nb", 2},
    {"LF is a line end", kScreen, 1, "a\nb", false, "a\r\nb", 2},

    // A filter's standard error: bytes as they are, lines ended by LF,
    // never broken or moved.
    {"22 bytes at column 60 stay (stderr)", kStderr, 60, x(22), false, x(22), 60},
    {"200 bytes then a line end (stderr)", kStderr, 1, x(200), true, x(200) + "\n", 1},
    {"control bytes as they are (stderr)", kStderr, 1, "a\rb\nc\t\x81", false, "a\rb\nc\t\x81", 1},
};

class ConsoleItems : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ConsoleItems, Render) {
  const ItemCase& c = GetParam();
  // A copy, because renderItem changes the column it is given and the table row is const.
  int column = c.column;
  EXPECT_EQ(renderItem(c.text, c.lineEnd, c.destination, column), c.bytes);
  EXPECT_EQ(column, c.columnAfter);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleItems, ::testing::ValuesIn(kItems));

// The screen's cursor controls move the cursor without showing anything.
TEST(Console, ScreenCursorControls) {
  // Only the column is given here, not the bytes, since the test looks at no more than how the
  // sequence begins.
  struct {
    const char* text;
    int column;
    int columnAfter;
  } cases[] = {
      {"\x0b", 30, 1},  // VT: first row of the window
      {"\x0c", 30, 1},  // FF: clears the window
      {"\x1c", 30, 31}, {"\x1d", 30, 29}, {"\x1e", 30, 30}, {"\x1f", 30, 30},
  };
  for (const auto& c : cases) {
    int column = c.column;
    std::string bytes = renderItem(c.text, false, kScreen, column);
    // The failure message shows the control byte as a number, as it would be unreadable printed as
    // a character.
    EXPECT_EQ(column, c.columnAfter) << int(c.text[0]);
    // ESC [ opens a terminal control sequence; what follows it is left open, so a change there
    // would not fail this test.
    EXPECT_EQ(bytes.substr(0, 2), "\x1b[") << int(c.text[0]);
  }
}

// The column runs 1, 60, 81: the first two items fill the row exactly. "y" would reach 82, so it
// moves, and its own line end brings the column back to 1 before "z". Standard error is left out
// because its items never move.
TEST(Console, ItemsFollowTheColumn) {
  for (ConsoleDestination destination : {kStdout, kScreen}) {
    int column = 1;
    std::string out = renderItem(x(59), false, destination, column);
    out += renderItem(x(21), false, destination, column);
    out += renderItem("y", true, destination, column);
    out += renderItem("z", false, destination, column);
    EXPECT_EQ(out, x(80) + "\r\ny\r\nz");
    EXPECT_EQ(column, 2);
  }
}

// The number carries a blank on each side, which adds to those in the texts around it, hence two
// blanks before and after the 3.
TEST(Console, ClosingCount) {
  int column = 1;
  std::string out = renderItem("Found ", false, kStdout, column);
  out += renderItem(formatNumber(3), false, kStdout, column);
  out += renderItem(" messages.", true, kStdout, column);
  EXPECT_EQ(out, "Found  3  messages.\r\n");
}

// The number with its blanks is 9 bytes, and 75 + 9 = 84 is past 81, so it moves unbroken with its
// leading blank kept, ending at 1 + 9 = 10.
TEST(Console, NumberItemMovesAsAWhole) {
  int column = 75;
  EXPECT_EQ(renderItem(formatNumber(1234567), false, kStdout, column), "\r\n 1234567 ");
  EXPECT_EQ(column, 10);
}

}  // namespace
