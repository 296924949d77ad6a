// The standard streams, as a filter run uses them: the message comes in on
// standard input and goes out on standard output, and the run's own lines
// go to standard error. Every call that can fail answers 0 or the
// program's error number, as the Disk does; the caller raises it.
#pragma once

#include <cstddef>
#include <string_view>

class Streams {
 public:
  virtual ~Streams() = default;

  // got is 0 at the end of standard input, and from then on: once a read
  // has met the end, standard input is not read again (a terminal would
  // wait for more).
  virtual int readInput(char* buffer, size_t size, size_t& got) = 0;
  // All of the bytes, or an error: a full disk is kDiskFull, a reader that
  // went away an I/O error.
  virtual int writeOutput(const char* bytes, size_t size) = 0;
  // Standard error, unbuffered. What it cannot take is lost.
  virtual void writeError(std::string_view bytes) = 0;
  virtual bool inputIsTerminal() = 0;
  // The host's own words for the failure that the last failed readInput,
  // or writeOutput, answered: strerror's text on POSIX, FormatMessage's on
  // Windows without its closing period and line end. Empty while none
  // failed. They take no memory, so that a report without any can use
  // them.
  virtual std::string_view readFailure() = 0;
  virtual std::string_view writeFailure() = 0;
};

// The streams the run uses: those that main installed, the host's own, or a
// test's fake. Nothing may use them before they are installed.
Streams& streams();
void useStreams(Streams* replacement);
