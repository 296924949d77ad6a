// KIVELTON: rewrites a plain-text mailing list digest as a MIME
// Multipart/Digest message, one part per contained message.
#include <new>
#include <string>
#include <vector>

#include "dosrt/run_end.h"
#include "dosrt/start_up.h"
#include "dosrt/streams.h"
#include "dosrt/terminal.h"
#include "host/host.h"
#include "kivelton/run_conversion.h"
#include "textio/disk.h"

// Every failure, from the start-up on, ends here: one report, the run's
// files already closed as the failure unwound past them. The terminal is
// installed first, since the report goes to it.
int main(int argc, char** argv) {
  guardFailureReport();
  try {
    useTerminal(&hostTerminal());
    useDisk(&hostDisk());
    useStreams(&hostStreams());
    startHost();
    // The arguments as the C runtime split them (on Windows without the
    // quotes around one that held blanks), which the command tail joins
    // again with single blanks.
    startTextServices(std::vector<std::string>(argv + 1, argv + argc));
    runConversion();
  } catch (const BasicError& failure) {
    reportFailure(failure.number, failure.location);
  } catch (const std::bad_alloc&) {
    reportFailure(kOutOfStringSpace, Location());
  }
  return endRun();
}
