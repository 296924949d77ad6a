// kivelton-filter: converts one mailing-list digest from a file or standard
// input onto standard output, for Unix mail systems.
#include <new>

#include "dosrt/run_end.h"
#include "dosrt/streams.h"
#include "dosrt/terminal.h"
#include "filter/drain.h"
#include "filter/filter_run.h"
#include "filter/statuses.h"
#include "host/host.h"
#include "textio/disk.h"

// Every failure ends here: one line on standard error, and the status that
// tells the mail program what became of the message. The streams are
// installed first, since that line goes to them.
int main(int argc, char** argv) {
  static FilterRun run;
  // A run without even the memory to raise its failure ends the same way.
  guardFailureReport([](int number, Location location) {
    reportFilterFailure(number, location);
    finishFilter();
    return failureStatus(run, number);
  });
  int status;
  try {
    useStreams(&hostStreams());
    useDisk(&hostDisk());
    useTerminal(&hostTerminal());
    startFilterHost();
    status = runFilter(run, argc, argv);
  } catch (const BasicError& failure) {
    reportFilterFailure(failure.number, failure.location);
    status = failureStatus(run, failure.number);
  } catch (const std::bad_alloc&) {
    reportFilterFailure(kOutOfStringSpace, Location());
    status = failureStatus(run, kOutOfStringSpace);
  }
  finishFilter();
  return status;
}
