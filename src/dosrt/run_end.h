// The end of a run: the failure report, and what every run does last.
#pragma once

#include <cstddef>

#include "dosrt/basic_error.h"

// The program's name as the failure report shows it.
constexpr const char* kProgramName = "KIVELTON";

// Reports the failure on standard output and waits for a key when the run
// is interactive. The run's files are closed by then: a failure unwinds
// past them. It takes no memory, so it works when the failure is that
// memory ran out.
void reportFailure(int number, Location location);

// The report's line "MESSAGE in module KIVELTON at address XXXX:XXXX" with
// the texts before and after it, in line (at most size bytes with its
// NUL), taking no memory; answers its length.
size_t formatFailure(char* line, size_t size, const char* before, int number, Location location,
                     const char* after);

// How a run ends that had not even the memory to raise its failure: its
// report of the failure, and the exit code. A program that reports its
// failures otherwise than reportFailure and endRun gives its own; it may
// take no memory.
using FailureEnd = int (*)(int number, Location location);

// Makes sure that every run ends with its report, also one in which there
// was not even the memory to raise its failure. Call it first thing,
// before anything takes memory.
void guardFailureReport(FailureEnd end = nullptr);

// Puts back the screen; the exit code of every run, 0.
int endRun();

// Set at start-up when standard input and standard output are terminals.
void setInteractive(bool interactive);
