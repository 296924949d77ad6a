#include "textio/run_end.h"

#include <cstdio>
#include <string>

#include "textio/screen.h"
#include "textio/terminal.h"

namespace {

bool interactiveRun = false;

// The report's line, without the line ends around it.
std::string failureText(int number, Location location) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", location.segment, location.offset);
  return std::string(errorMessage(number)) + " in " + "module " + kProgramName + " at address " +
         address;
}

}  // namespace

void setInteractive(bool interactive) { interactiveRun = interactive; }

void reportFailure(int number, Location location) {
  terminal().writeOutput("\r\n" + failureText(number, location) + "\r\n");
  if (interactiveRun) {
    terminal().writeOutput("\r\nHit any key to return to system");
    terminal().readKeyDiscardingTyped();
    terminal().writeOutput("\r\n");
  }
}

int endRun() {
  restoreScreen();
  return 0;
}
