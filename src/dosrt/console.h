// The console text output of a run: items of text, each started on a new
// line when it does not fit on the rest of the current one. A filter's
// console is standard error, where lines end in LF and no item is moved.
#pragma once

#include <string>
#include <string_view>

enum class ConsoleDestination { screen, standardOutput, standardError };

// The console's line width, the column count of the text screen.
constexpr int kConsoleWidth = 80;

// Fixed once at start-up: the screen when standard output is a terminal.
void startConsole(ConsoleDestination destination);

void printText(std::string_view text);
// False while a line is being written: the last item ended without a line
// end.
bool consoleAtLineStart();
void printLine(std::string_view text);
void printNumber(float value);

// What one item writes at the given column and the column after it, as the
// host receives it. The console's own rule, for the console and its tests.
std::string renderItem(std::string_view text, bool lineEnd, ConsoleDestination destination,
                       int& column);
