// The exit status that kivelton-filter gives the mail program for each
// failure, by how far the run got.
#include "filter/statuses.h"

#include <gtest/gtest.h>

namespace {

TEST(FilterStatuses, FailureStatusMap) {
  struct {
    int number;
    int whileOpening;     // FILE or standard input being opened
    int whileConverting;  // the conversion, or the options
  } cases[] = {
      {kOutOfMemory, kStatusTemporary, kStatusTemporary},
      {kOutOfStringSpace, kStatusTemporary, kStatusTemporary},
      {kDiskFull, kStatusTemporary, kStatusTemporary},
      {kIllegalFunctionCall, kStatusNoInput, kStatusDataError},  // a line too long
      {kInputPastEnd, kStatusNoInput, kStatusDataError},
      {kDeviceFault, kStatusNoInput, kStatusIoError},
      {kDeviceIoError, kStatusNoInput, kStatusIoError},
      {kPermissionDenied, kStatusNoInput, kStatusIoError},
      {kDiskNotReady, kStatusNoInput, kStatusIoError},
      {kDiskMediaError, kStatusNoInput, kStatusIoError},
      {kPathFileAccessError, kStatusNoInput, kStatusIoError},  // a directory given as FILE
      {kFileNotFound, kStatusNoInput, kStatusSoftware},
      {kPathNotFound, kStatusNoInput, kStatusSoftware},
      {kTooManyFiles, kStatusNoInput, kStatusSoftware},
      {kBadFileName, kStatusNoInput, kStatusSoftware},
      {kOverflow, kStatusNoInput, kStatusSoftware},
      {0, kStatusNoInput, kStatusSoftware},
  };
  for (const auto& c : cases) {
    FilterRun run;
    run.stage = FilterStage::opening;
    EXPECT_EQ(failureStatus(run, c.number), c.whileOpening) << c.number;
    run.stage = FilterStage::converting;
    EXPECT_EQ(failureStatus(run, c.number), c.whileConverting) << c.number;
    run.stage = FilterStage::options;
    EXPECT_EQ(failureStatus(run, c.number), c.whileConverting) << c.number;
  }
}

}  // namespace
