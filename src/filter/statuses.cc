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

// The line in text, at most size bytes with its NUL; its length.
size_t formatFailureLine(const FilterRun& run, int number, char* text, size_t size) {
  auto line = [&](std::string_view what, std::string_view reason) {
    int length = what.empty() ? std::snprintf(text, size, "%s: %.*s\n", kFilterName.data(),
                                              static_cast<int>(reason.size()), reason.data())
                              : std::snprintf(text, size, "%s: %.*s: %.*s\n", kFilterName.data(),
                                              static_cast<int>(what.size()), what.data(),
                                              static_cast<int>(reason.size()), reason.data());
    return length < 0 ? size_t{0} : std::min(static_cast<size_t>(length), size - 1);
  };
  switch (number) {
    case kOutOfMemory:
    case kOutOfStringSpace:
      return line({}, "out of memory");
    case kInputPastEnd:
      return line({}, "the message ends inside its header");
    case kIllegalFunctionCall:
      return line({}, "a line is 32,767 bytes or longer");
  }
  FailureText refusal = hostRefusal(run);
  if (!refusal.reason.empty()) return line(refusal.what, refusal.reason);
  char internal[32];
  std::snprintf(internal, sizeof internal, "internal error %d", number);
  return line({}, internal);
}

}  // namespace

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
