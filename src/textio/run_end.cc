#include "textio/run_end.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "textio/screen.h"
#include "textio/terminal.h"

namespace {

bool interactiveRun = false;
std::terminate_handler plainTerminate = nullptr;

// A throw that finds no memory for its exception ends the program through
// std::terminate, with no exception under way. The run then ends here,
// with the report of the failure that was being raised, or else of the
// memory that a new string or table did not get. Nothing is unwound: the
// files close with the program, the output holding what was written out.
[[noreturn]] void endWithoutMemory() {
  if (std::current_exception() && plainTerminate) plainTerminate();  // not ours to mend
  const BasicError* failure = failureBeingRaised();
  if (failure) {
    reportFailure(failure->number, failure->location);
  } else {
    reportFailure(kOutOfStringSpace, Location());
  }
  std::_Exit(endRun());
}

}  // namespace

void setInteractive(bool interactive) { interactiveRun = interactive; }

void guardFailureReport() { plainTerminate = std::set_terminate(endWithoutMemory); }

void reportFailure(int number, Location location) {
  char line[128];
  int length = std::snprintf(line, sizeof line, "\r\n%s in module %s at address %04X:%04X\r\n",
                             errorMessage(number), kProgramName, location.segment, location.offset);
  terminal().writeOutput(std::string_view(line, static_cast<size_t>(length)));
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
