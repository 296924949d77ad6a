// What the POSIX host's start-up needs of its console.
#pragma once

// Puts the terminal back as it was when a signal ends the run.
void restoreTerminalOnSignals();
