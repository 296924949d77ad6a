#include "textio/run_end.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "textio/open_files.h"
#include "textio/screen.h"
#include "textio/terminal.h"

namespace {
bool interactiveRun = false;
}

void setInteractive(bool interactive) { interactiveRun = interactive; }

void endRun(Where where) {
  closeAll(where);
  restoreScreen();
  std::exit(0);
}

std::string failureText(int number, Location location) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", location.segment, location.offset);
  return std::string(errorMessage(number)) + " in " + "module " + kProgramName + " at address " +
         address;
}

void reportFailure(int number, Location location) {
  terminal().writeOutput("\r\n" + failureText(number, location) + "\r\n");
  closeAllQuietly();
  if (interactiveRun) {
    terminal().writeOutput("\r\nHit any key to return to system");
    terminal().readKeyDiscardingTyped();
    terminal().writeOutput("\r\n");
  }
  restoreScreen();
  std::exit(0);
}
