// The run of kivelton-filter, the front end for Unix mail systems: one
// message from a file or standard input, converted onto standard output by
// the passes that kivelton runs.
#pragma once

#include "filter/statuses.h"

// The whole run, from the options to the count line; answers the exit
// status of a run that did not fail. A failure is raised to the caller.
int runFilter(FilterRun& run, int argc, char** argv);

// What the caller of runFilter does with the failure it raised: the rest
// of the output dropped, the failure's line on standard error; answers the
// exit status. It takes no memory.
int endFailedFilter(FilterRun& run, int number);
