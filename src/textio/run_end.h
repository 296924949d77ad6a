// The two ways a run ends: the normal end and the failure report.
#pragma once

#include <string>

#include "textio/basic_error.h"

// The program's name as the failure report shows it.
constexpr const char* kProgramName = "KIVELTON";

// Closes every open file, puts back the screen, ends with exit code 0.
[[noreturn]] void endRun(Where where = Where::current());

// Reports the failure on standard output, closes every open file, waits for
// a key when the run is interactive and ends with exit code 0.
[[noreturn]] void reportFailure(int number, Location location);

// The report's line, without the line ends around it.
std::string failureText(int number, Location location);

// Set at start-up when standard input and standard output are terminals.
void setInteractive(bool interactive);
