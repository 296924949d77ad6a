// What the Windows host's start-up needs of its console.
#pragma once

// Shows the start-up screen buffer again when Ctrl-C or closing the window
// ends the run.
void restoreConsoleOnInterrupt();
