// What a filter run does last, whatever its status.
#pragma once

#include "filter/statuses.h"

// Reads standard input to its end, for a mail program counts a filter that
// stops reading early as failed. A terminal is read so (to its end of
// file, as cat reads it) only when the message came from it. It takes no
// memory: it is also the last step of a run that ran out.
void finishFilter(const FilterRun& run);
