/*
 * Passes on the arguments, then lets the installed terminal decide the rest: output to a terminal
 * selects the screen, and a run is interactive only when input is one too.
 */
#include "dosrt/start_up.h"

#include "dosrt/command_tail.h"
#include "dosrt/console.h"
#include "dosrt/run_end.h"
#include "dosrt/screen.h"
#include "dosrt/terminal.h"

void startTextServices(std::vector<std::string> arguments) {
  setCommandArguments(std::move(arguments));
  Terminal& host = terminal();
  startConsole(host.outputIsTerminal() ? ConsoleDestination::screen
                                       : ConsoleDestination::standardOutput);
  setInteractive(host.inputIsTerminal() && host.outputIsTerminal());
  recordScreen();
}
