// kivelton-filter: converts one mailing-list digest from a file or standard
// input onto standard output, for Unix mail systems.
#include <new>

#include "dosrt/run_end.h"
#include "dosrt/streams.h"
#include "dosrt/terminal.h"
#include "filter/drain.h"
#include "filter/filter_run.h"
#include "host/host.h"
#include "textio/disk.h"

// Every failure ends here: one line on standard error, and the status that
// tells the mail program what became of the message. The streams are
// installed first, since that line goes to them.
int main(int argc, char** argv) {
  static FilterRun run;
  // A run without even the memory to raise its failure ends the same way.
  guardFailureReport([](int number, Location) {
    int status = endFailedFilter(run, number);
    finishFilter(run);
    return status;
  });
  int status;
  try {
    useStreams(&hostStreams());
    useDisk(&hostDisk());
    useTerminal(&hostTerminal());
    startFilterHost();
    run.slashAsksHelp = helpOnSlashQuestion();
    status = runFilter(run, argc, argv);
  } catch (const BasicError& failure) {
    status = endFailedFilter(run, failure.number);
  } catch (const std::bad_alloc&) {
    status = endFailedFilter(run, kOutOfStringSpace);
  }
  finishFilter(run);
  return status;
}
