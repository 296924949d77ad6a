#include "filter/statuses.h"

#include <cstdio>

#include "dosrt/console.h"
#include "dosrt/streams.h"
#include "dosrt/strings.h"
#include "textio/disk.h"

int failureStatus(const FilterRun& run, int number) {
  switch (number) {
    case kOutOfMemory:
    case kOutOfStringSpace:
    case kDiskFull:
      return kStatusTemporary;
  }
  if (run.stage == FilterStage::opening) return kStatusNoInput;
  switch (number) {
    case kIllegalFunctionCall:
    case kInputPastEnd:
      return kStatusDataError;
    case kDeviceFault:
    case kDeviceIoError:
    case kPermissionDenied:
    case kDiskNotReady:
    case kDiskMediaError:
    case kPathFileAccessError:
      return kStatusIoError;
    default:
      return kStatusSoftware;
  }
}

namespace {

// The pieces of a failure line: what failed, when the host named a
// reason, and the reason.
struct FailureText {
  std::string_view what;
  std::string_view reason;
};

// Where the host refused: the stream or FILE it refused, in its own words.
// Nothing where the failure is the program's own.
FailureText hostRefusal(const FilterRun& run) {
  Streams& host = streams();
  if (std::string_view reason = host.writeFailure(); !reason.empty()) {
    return {"standard output", reason};
  }
  if (std::string_view reason = host.readFailure(); !reason.empty()) {
    return {"standard input", reason};
  }
  if (run.path != nullptr) {
    if (std::string_view reason = disk().failureReason(); !reason.empty()) {
      return {run.path, reason};
    }
  }
  return {};
}

// What snprintf wrote: its length within size.
size_t written(int length, size_t size) {
  return length < 0 ? 0 : std::min(static_cast<size_t>(length), size - 1);
}

// The line in text, at most size bytes with its NUL; its length.
size_t formatFailureLine(const FilterRun& run, int number, char* text, size_t size) {
  auto line = [&](std::string_view what, std::string_view reason) {
    return written(what.empty() ? std::snprintf(text, size, "%s: %.*s\n", kFilterName.data(),
                                                static_cast<int>(reason.size()), reason.data())
                                : std::snprintf(text, size, "%s: %.*s: %.*s\n", kFilterName.data(),
                                                static_cast<int>(what.size()), what.data(),
                                                static_cast<int>(reason.size()), reason.data()),
                   size);
  };
  switch (number) {
    case kOutOfMemory:
    case kOutOfStringSpace:
      return line({}, "out of memory");
  }
  char fault[64];
  if (size_t length = messageFault(run, number, fault, sizeof fault)) {
    return line({}, std::string_view(fault, length));
  }
  FailureText refusal = hostRefusal(run);
  if (!refusal.reason.empty()) return line(refusal.what, refusal.reason);
  char internal[32];
  std::snprintf(internal, sizeof internal, "internal error %d", number);
  return line({}, internal);
}

}  // namespace

size_t messageFault(const FilterRun& run, int number, char* text, size_t size) {
  const TextInput& input = run.input;
  auto fault = [&](std::string_view words) {
    return written(std::snprintf(text, size, "%.*s", static_cast<int>(words.size()), words.data()),
                   size);
  };
  switch (number) {
    case kInputPastEnd:
      // Only the digest header's reads and the first of the body are made
      // without a look at the end first: the header ended when the last
      // line read was blank.
      if (!input.hadAnyByte()) return fault("the message is empty");
      if (input.linesRead() > 0 &&
          run.state.headerLine.find_first_not_of(' ') == std::string::npos) {
        return fault("the message has no body");
      }
      return fault("the message ends inside its header");
    case kIllegalFunctionCall:
      // Beside a line too long to read, only a text that would pass a
      // string's length fails so: a header value with what the
      // conversion puts before it.
      return written(std::snprintf(text, size,
                                   input.lineWasTooLong() ? "line %zu is 32,767 bytes or longer"
                                                          : "line %zu: a header value passes "
                                                            "32,766 bytes",
                                   input.linesRead()),
                     size);
    case kHoldLimitPassed:
      return fault("no digest in the first 1 MiB");
    default:
      return 0;
  }
}

void reportFilterFailure(const FilterRun& run, int number) {
  // A report line of --check that a failure cut short is ended first.
  if (!consoleAtLineStart()) streams().writeError("\n");
  char text[1024];
  size_t length = formatFailureLine(run, number, text, sizeof text);
  streams().writeError(std::string_view(text, length));
}

void writeErrorLine(std::string_view text) {
  streams().writeError(join({kFilterName, ": ", text, "\n"}));
}
