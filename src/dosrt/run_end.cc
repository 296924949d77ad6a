#include "dosrt/run_end.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "dosrt/screen.h"
#include "dosrt/terminal.h"

namespace {

bool interactiveRun = false;
std::terminate_handler plainTerminate = nullptr;
FailureEnd failureEnd = nullptr;  // the run's own, when it has one

// A throw that finds no memory for its exception ends the program through
// std::terminate, with no exception under way. The run then ends here,
// with the report of the failure that was being raised, or else of the
// memory that a new string or table did not get. Nothing is unwound: the
// files close with the program, the output holding what was written out.
[[noreturn]] void endWithoutMemory() {
  if (std::current_exception() && plainTerminate) plainTerminate();  // not ours to mend
  const BasicError* failure = failureBeingRaised();
  int number = failure ? failure->number : kOutOfStringSpace;
  Location location = failure ? failure->location : Location();
  if (failureEnd) std::_Exit(failureEnd(number, location));
  reportFailure(number, location);
  std::_Exit(endRun());
}

}  // namespace

void setInteractive(bool interactive) { interactiveRun = interactive; }

void guardFailureReport(FailureEnd end) {
  failureEnd = end;
  plainTerminate = std::set_terminate(endWithoutMemory);
}

size_t formatFailure(char* line, size_t size, const char* before, int number, Location location,
                     const char* after) {
  int length =
      std::snprintf(line, size, "%s%s in module %s at address %04X:%04X%s", before,
                    errorMessage(number), kProgramName, location.segment, location.offset, after);
  return length < 0 ? 0 : std::min(static_cast<size_t>(length), size - 1);
}

void reportFailure(int number, Location location) {
  char line[128];
  size_t length = formatFailure(line, sizeof line, "\r\n", number, location, "\r\n");
  terminal().writeOutput(std::string_view(line, length));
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
