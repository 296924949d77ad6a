#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "dosrt/basic_error.h"
#include "dosrt/streams.h"
#include "host/host.h"

namespace {

// The program's error number for a failed read or write of a stream.
int errorForErrno(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case ENOMEM:
      return kOutOfMemory;
    case EISDIR:
    case EBADF:
    case EINVAL:
      return kPathFileAccessError;
    default:  // EIO, EPIPE: the device failed or the reader went away
      return kDeviceIoError;
  }
}

// A stream left without blocking by whoever handed it over is waited for,
// as a blocking one would be.
void waitFor(int handle, short events) {
  struct pollfd ready = {handle, events, 0};
  ::poll(&ready, 1, -1);
}

class PosixStreams : public Streams {
 public:
  int readInput(char* buffer, size_t size, size_t& got) override {
    for (;;) {
      ssize_t n = ::read(0, buffer, size);
      if (n >= 0) {
        got = static_cast<size_t>(n);
        return 0;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        waitFor(0, POLLIN);
      } else if (errno != EINTR) {
        got = 0;
        return errorForErrno(errno);
      }
    }
  }

  int writeOutput(const char* bytes, size_t size) override {
    while (size > 0) {
      ssize_t n = ::write(1, bytes, size);
      if (n > 0) {
        bytes += n;
        size -= static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        waitFor(1, POLLOUT);
      } else if (n == 0 || errno != EINTR) {
        return n == 0 ? kDiskFull : errorForErrno(errno);
      }
    }
    return 0;
  }

  void writeError(std::string_view text) override {
    const char* bytes = text.data();
    size_t size = text.size();
    while (size > 0) {
      ssize_t n = ::write(2, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // lost
      bytes += n;
      size -= static_cast<size_t>(n);
    }
  }

  bool inputIsTerminal() override { return ::isatty(0) == 1; }
};

}  // namespace

Streams& hostStreams() {
  static PosixStreams host;
  return host;
}
