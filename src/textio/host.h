// Start-up of the text services on this host.
#pragma once

// Records the arguments, the console's destination, the interactive flag
// and the screen; call it first thing.
void startHost(int argc, char** argv);
