// The run of kivelton-filter, the front end for Unix mail systems: one
// message from a file or standard input, converted onto standard output by
// the passes that kivelton runs.
#pragma once

#include "dosrt/basic_error.h"

// The exit statuses, with the numbers of sysexits.h, which procmail,
// maildrop and sendmail understand (the Windows headers have none).
enum FilterStatus {
  kStatusDone = 0,        // converted, or passed through unchanged
  kStatusUsage = 64,      // a bad option or operand
  kStatusDataError = 65,  // a message that cannot be converted
  kStatusNoInput = 66,    // FILE cannot be opened, or is a directory
  kStatusSoftware = 70,   // anything else
  kStatusIoError = 74,    // a read or write error on the streams
  kStatusTemporary = 75,  // out of memory, or no room for the output
};

// How far a run got: the same error number means another status when
// opening FILE failed than when the conversion did.
enum class FilterStage { options, opening, converting };

struct FilterRun {
  FilterStage stage = FilterStage::options;
};

// The whole run, from the options to the count line; answers the exit
// status of a run that did not fail. A failure is raised to the caller.
int runFilter(FilterRun& run, int argc, char** argv);

// A failure's status, and its one line on standard error:
// "kivelton-filter: MESSAGE in module KIVELTON at address XXXX:XXXX". The
// report takes no memory, so it works when the failure is that memory ran
// out.
int failureStatus(const FilterRun& run, int number);
void reportFilterFailure(int number, Location location);

// What a run does last, whatever its status: reads standard input to its
// end (unless it is a terminal), for a mail program counts a filter that
// stops reading early as failed.
void finishFilter();
