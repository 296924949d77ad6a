// The end of a run: the failure report, and what every run does last.
#pragma once

#include "textio/basic_error.h"

// The program's name as the failure report shows it.
constexpr const char* kProgramName = "KIVELTON";

// Reports the failure on standard output and waits for a key when the run
// is interactive. The run's files are closed by then: a failure unwinds
// past them. It takes no memory, so it works when the failure is that
// memory ran out.
void reportFailure(int number, Location location);

// Makes sure that every run ends with its report, also one in which there
// was not even the memory to raise its failure. Call it first thing,
// before anything takes memory.
void guardFailureReport();

// Puts back the screen; the exit code of every run, 0.
int endRun();

// Set at start-up when standard input and standard output are terminals.
void setInteractive(bool interactive);
