#include "filter/statuses.h"

#include "dosrt/run_end.h"
#include "dosrt/streams.h"
#include "dosrt/strings.h"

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

void reportFilterFailure(int number, Location location) {
  char line[160];
  size_t length = formatFailure(line, sizeof line, "kivelton-filter: ", number, location, "\n");
  streams().writeError(std::string_view(line, length));
}

void writeErrorLine(std::string_view text) {
  streams().writeError(join({kFilterName, ": ", text, "\n"}));
}
