// What a filter run does last, whatever its status.
#pragma once

// Reads standard input to its end (unless it is a terminal), for a mail
// program counts a filter that stops reading early as failed. It takes no
// memory: it is also the last step of a run that ran out.
void finishFilter();
