// What the POSIX start-up tells the standard streams.
#pragma once

// Standard output was closed when the program started. Its handle then
// leads to the null device, which must not swallow the message: every
// write fails as a write to a closed handle does.
void rememberClosedStandardOutput();
