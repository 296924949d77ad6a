/*
 * Stores the command arguments, chooses where the console writes, and records the screen's
 * starting height, which setTextRows and restoreScreen later rely on.
 */
#include "textio/command_tail.h"
#include "textio/console.h"
#include "textio/host.h"
#include "textio/run_end.h"
#include "textio/screen.h"
#include "textio/terminal.h"

void startTextServices(std::vector<std::string> arguments) {
  setCommandArguments(std::move(arguments));
  Terminal& host = terminal();
  startConsole(host.outputIsTerminal() ? ConsoleDestination::screen
                                       : ConsoleDestination::standardOutput);
  setInteractive(host.inputIsTerminal() && host.outputIsTerminal());
  recordScreen();
}
