// KIVELTON: rewrites a plain-text mailing list digest as a MIME
// Multipart/Digest message, one part per contained message.
#include <new>

#include "dosrt/run_end.h"
#include "host/host.h"
#include "kivelton/run_conversion.h"

// Every failure, from the host's start-up on, ends here: one report, the
// run's files already closed as the failure unwound past them.
int main(int argc, char** argv) {
  guardFailureReport();
  try {
    startHost(argc, argv);
    runConversion();
  } catch (const BasicError& failure) {
    reportFailure(failure.number, failure.location);
  } catch (const std::bad_alloc&) {
    reportFailure(kOutOfStringSpace, Location());
  }
  return endRun();
}
