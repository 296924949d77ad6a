/*
 * Turns a failing service's error number and calling place into a thrown BasicError, and its
 * number into message text. raise works out the place, fills a static copy, sets a flag and
 * throws; the error's constructor clears the flag. In between, failureBeingRaised can still tell
 * what failed.
 */
#include "dosrt/basic_error.h"

#include <string_view>

Location locate(const Where& where) {
  std::string_view file = where.file_name();
  if (auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  // FNV-1a folded to 16 bits: a fixed code for each source file name.
  uint32_t hash = 2166136261u;
  // Unsigned bytes keep a character above 127 from being sign-extended, which would change the
  // code.
  for (unsigned char c : file) {
    hash = (hash ^ c) * 16777619u;
  }
  Location location;
  // For example, a hash of 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C.
  location.segment = static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
  // Line numbers above 65535 wrap: 65536 is stored as 0.
  location.offset = static_cast<uint16_t>(where.line());
  return location;
}

namespace {
// The error is made in memory that the throw takes first; until it exists,
// this copy tells the end of the run what was to be raised.
BasicError beingRaised{0, Location()};
bool raising = false;
}  // namespace

BasicError::BasicError(int number, Location location) : number(number), location(location) {
  // Running this constructor means the throw got its memory, so the static copy is no longer
  // needed.
  raising = false;
}

const char* BasicError::what() const noexcept { return errorMessage(number); }

void raise(int number, const Where& where) {
  Location location = locate(where);
  beingRaised.number = number;
  beingRaised.location = location;
  // Set after the copy is filled and before the throw, so that a non-null failureBeingRaised
  // points at this failure's number and place.
  raising = true;
  throw BasicError(number, location);
}

const BasicError* failureBeingRaised() { return raising ? &beingRaised : nullptr; }

const char* errorMessage(int number) {
  switch (number) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kOutOfMemory:
      return "Out of memory";
    case kOutOfStringSpace:
      return "Out of string space";
    case kDeviceFault:
      return "Device fault";
    case kBadFileNameOrNumber:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kFileAlreadyOpen:
      return "File already open";
    case kDeviceIoError:
      return "Device I/O error";
    case kDiskFull:
      return "Disk full";
    case kInputPastEnd:
      return "Input past end of file";
    case kBadFileName:
      return "Bad file name";
    case kTooManyFiles:
      return "Too many files";
    case kDeviceUnavailable:
      return "Device unavailable";
    case kPermissionDenied:
      return "Permission denied";
    case kDiskNotReady:
      return "Disk not ready";
    case kDiskMediaError:
      return "Disk-media error";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}
