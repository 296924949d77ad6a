// KIVELTON: rewrites a plain-text mailing list digest as a MIME
// Multipart/Digest message, one part per contained message.
#include <new>

#include "conversion/run_conversion.h"
#include "textio/host.h"
#include "textio/run_end.h"

int main(int argc, char** argv) {
  startHost(argc, argv);
  try {
    runConversion();
  } catch (const BasicError& failure) {
    reportFailure(failure.number, failure.location);
  } catch (const std::bad_alloc&) {
    reportFailure(kOutOfStringSpace, Location());
  }
}
