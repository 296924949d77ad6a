// Errors with numbers. Every failing service raises one; main catches it
// once and makes the failure report.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>

// The place in the program from which a failing service was called.
using Where = std::source_location;

// The two 16-bit numbers the failure report shows for a place: a fixed code
// of the source file (taken from its base name, so it is the same in every
// build of the same source) and the line.
struct Location {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

Location locate(const Where& where);

struct BasicError : std::exception {
  BasicError(int number, Location location);
  const char* what() const noexcept override;
  int number;
  Location location;
};

[[noreturn]] void raise(int number, const Where& where);

// The failure that raise is making, from the call until the error exists:
// raising takes memory, and when none is left the run ends without it.
// Null at all other times.
const BasicError* failureBeingRaised();

// The message text that the failure report shows for an error number.
const char* errorMessage(int number);

// Error numbers the services raise.
enum ErrorNumber {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kDeviceFault = 25,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};
