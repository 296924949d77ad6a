#include "dosrt/terminal.h"

#include "host/host.h"

namespace {
Terminal* replacement = nullptr;
}

Terminal& terminal() { return replacement ? *replacement : hostTerminal(); }
void useTerminal(Terminal* terminal) { replacement = terminal; }
