// What the runtime notes at start-up, before the program's logic runs.
#pragma once

#include <string>
#include <vector>

// Records the arguments, fixes the console's destination and the
// interactive flag from the terminal, and notes the screen. main calls it
// once the host is ready and its terminal installed.
void startTextServices(std::vector<std::string> arguments);
