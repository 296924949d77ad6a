// Start-up of the text services on this host.
#pragma once

#include <string>
#include <vector>

// Records the arguments, the console's destination, the interactive flag
// and the screen; call it first thing.
void startHost(int argc, char** argv);

// What every host does at start-up once its own set-up is done: records the
// arguments, fixes the console's destination and the interactive flag from
// the terminal, and notes the screen.
void startTextServices(std::vector<std::string> arguments);
