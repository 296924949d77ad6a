/*
 * One plain pointer, null until useTerminal sets it; a later call replaces it without deleting.
 */
#include "dosrt/terminal.h"

namespace {
Terminal* installed = nullptr;
}

Terminal& terminal() { return *installed; }
void useTerminal(Terminal* terminal) { installed = terminal; }
