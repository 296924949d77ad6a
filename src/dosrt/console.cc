/*
 * Writes text items to the chosen destination while tracking the output column across calls. The
 * print functions go through print, which has renderItem build the bytes and advance the shared
 * column, then hands them to the error stream or the terminal. startConsole picks the destination
 * and resets that state.
 */
#include "dosrt/console.h"

#include "dosrt/code_page_437.h"
#include "dosrt/number_format.h"
#include "dosrt/streams.h"
#include "dosrt/terminal.h"

namespace {

ConsoleDestination destination = ConsoleDestination::standardOutput;
int column = 1;
bool lineUnderWay = false;  // the last item ended without a line end

// Stops are eight columns apart: columns 1 to 8 lead to 9, and column 9 leads to 17.
int nextTabStop(int column) { return ((column - 1) / 8 + 1) * 8 + 1; }

// Standard output: bytes as they are, CR and LF as CR LF; no wrapping.
void toStandardOutput(std::string& out, unsigned char c, int& column) {
  switch (c) {
    case '\r':
    case '\n':
      out += "\r\n";
      column = 1;
      return;
    case '\t':
      column = nextTabStop(column);
      break;
    case 11:
    case 12:
      column = 1;
      break;
    default:
      ++column;
      break;
  }
  // CR and LF have returned by now; a tab and codes 11 and 12 are still written as they are.
  out += static_cast<char>(c);
}

// The screen: glyphs of the DOS character set; a byte that would stand
// beyond the last column starts the next row.
void toScreen(std::string& out, unsigned char c, int& column) {
  auto show = [&](std::string_view glyph) {
    // The column may rest at 81 after a full row; the break waits for the next glyph, so a text of
    // exactly 80 adds no empty row.
    if (column > kConsoleWidth) {
      out += "\r\n";
      column = 1;
    }
    out += glyph;
    ++column;
  };
  switch (c) {
    case 7:
      out += "\a";
      return;
    case '\t': {
      if (column > kConsoleWidth) {
        out += "\r\n";
        column = 1;
      }
      // From columns 73 to 80 the stop is 81, so the blanks fill the row without breaking it.
      int stop = nextTabStop(column);
      while (column < stop) show(" ");
      return;
    }
    case '\n':
    case '\r':
      out += "\r\n";
      column = 1;
      return;
    case 11:
      out += "\x1b[H";
      column = 1;
      return;
    case 12:
      out += "\x1b[H\x1b[2J";
      column = 1;
      return;
    case 28:
      if (column <= kConsoleWidth) {
        out += "\x1b[C";
        ++column;
      }
      return;
    case 29:
      if (column > 1) {
        out += "\x1b[D";
        --column;
      }
      return;
    case 30:
      out += "\x1b[A";
      return;
    case 31:
      out += "\x1b[B";
      return;
    default:
      show(glyphOf(c));
      return;
  }
}

void print(std::string_view text, bool lineEnd) {
  // An empty item without a line end leaves the flag as it was.
  if (lineEnd || !text.empty()) lineUnderWay = !lineEnd;
  if (destination == ConsoleDestination::standardError) {
    streams().writeError(renderItem(text, lineEnd, destination, column));
  } else {
    terminal().writeOutput(renderItem(text, lineEnd, destination, column));
  }
}

}  // namespace

std::string renderItem(std::string_view text, bool lineEnd, ConsoleDestination where, int& column) {
  std::string out;
  if (where == ConsoleDestination::standardError) {  // bytes as they are, never broken
    out = text;
    if (lineEnd) out += '\n';
    return out;
  }
  int length = static_cast<int>(text.size());
  // At column 71 ten places remain: a text of 10 stays, one of 11 moves. At column 1 a break would
  // only add an empty line.
  if (column > 1 && length > kConsoleWidth - column + 1) {
    out += "\r\n";
    column = 1;
  }
  auto put = where == ConsoleDestination::screen ? toScreen : toStandardOutput;
  for (unsigned char c : text) put(out, c, column);
  if (lineEnd) put(out, '\n', column);
  return out;
}

void startConsole(ConsoleDestination chosen) {
  destination = chosen;
  column = 1;
  lineUnderWay = false;
}

// Goes by how the last item ended, not by its bytes: printText of a text ending in LF still counts
// as a line under way.
bool consoleAtLineStart() { return !lineUnderWay; }

void printText(std::string_view text) { print(text, false); }
void printLine(std::string_view text) { print(text, true); }
void printNumber(float value) { print(formatNumber(value), false); }
