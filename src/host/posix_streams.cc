#include "host/posix_streams.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// strerror's text for an errno, or nothing for none. For the errnos a
// stream meets it is a text of the C library's own, so asking takes no
// memory.
std::string_view reasonFor(int err) { return err == 0 ? "" : std::strerror(err); }

class PosixStreams : public Streams {
 public:
  int readInput(char* buffer, size_t size, size_t& got) override {
    got = 0;
    while (!inputEnded_) {
      ssize_t n = ::read(0, buffer, size);
      if (n >= 0) {
        got = static_cast<size_t>(n);
        inputEnded_ = n == 0;
        return 0;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        waitFor(0, POLLIN);
      } else if (errno != EINTR) {
        readErrno_ = errno;
        return errorForErrno(errno);
      }
    }
    return 0;
  }

  int writeOutput(const char* bytes, size_t size) override {
    if (outputClosed) return failWrite(EBADF);
    while (size > 0) {
      ssize_t n = ::write(1, bytes, size);
      if (n > 0) {
        bytes += n;
        size -= static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        waitFor(1, POLLOUT);
      } else if (n == 0 || errno != EINTR) {
        return failWrite(n == 0 ? ENOSPC : errno);  // a write that takes nothing: no room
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
  std::string_view readFailure() override { return reasonFor(readErrno_); }
  std::string_view writeFailure() override { return reasonFor(writeErrno_); }

  bool outputClosed = false;

 private:
  int failWrite(int err) {
    writeErrno_ = err;
    return errorForErrno(err);
  }

  bool inputEnded_ = false;
  int readErrno_ = 0;
  int writeErrno_ = 0;
};

PosixStreams& posixStreams() {
  static PosixStreams host;
  return host;
}

}  // namespace

Streams& hostStreams() { return posixStreams(); }

void rememberClosedStandardOutput() { posixStreams().outputClosed = true; }
