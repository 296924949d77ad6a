#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "host/host.h"
#include "host/posix_streams.h"
#include "host/posix_terminal.h"

namespace {

// What both programs need of the process before anything else runs.
void prepareProcess() {
  // A standard handle that was closed would be reused by the input or the
  // output file, and console text would land in the converted message.
  for (int handle = 0; handle <= 2; ++handle) {
    if (::fcntl(handle, F_GETFD) < 0) {
      int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != handle) {
        ::dup2(null, handle);
        ::close(null);
      }
    }
  }
  // A standard output that went away loses its bytes; a file size limit is
  // a full disk. Neither may end the run before its report.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

void startHost() {
  prepareProcess();
  restoreTerminalOnSignals();
}

// A standard output that was closed is opened on the null device too, so
// that no file takes its handle, but it is remembered: the message must
// not vanish there.
void startFilterHost() {
  bool outputClosed = ::fcntl(1, F_GETFD) < 0;
  prepareProcess();
  if (outputClosed) rememberClosedStandardOutput();
}

bool helpOnSlashQuestion() { return false; }
