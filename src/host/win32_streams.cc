#include <windows.h>

#include <cstdint>

#include "dosrt/basic_error.h"
#include "dosrt/streams.h"
#include "host/host.h"
#include "host/win32_reason.h"

namespace {

// The program's error number for a failed read or write of a stream.
int errorForWin32(uint32_t code) {
  switch (code) {
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return kDiskFull;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
      return kPathFileAccessError;
    default:  // ERROR_NO_DATA, ERROR_BROKEN_PIPE: the reader went away
      return kDeviceIoError;
  }
}

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// The bytes are read and written through the system's handles, which pass
// them on unchanged.
class Win32Streams : public Streams {
 public:
  int readInput(char* buffer, size_t size, size_t& got) override {
    got = 0;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (inputEnded_ || !usable(in)) return 0;  // no standard input: an empty one
    DWORD n = 0;
    if (!ReadFile(in, buffer, static_cast<DWORD>(size), &n, nullptr)) {
      DWORD code = GetLastError();
      // The writer of a pipe closed its end: the end of the input.
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
        inputEnded_ = true;
        return 0;
      }
      readCode_ = code;
      return errorForWin32(code);
    }
    got = n;
    inputEnded_ = n == 0;
    return 0;
  }

  int writeOutput(const char* bytes, size_t size) override {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!usable(out)) return failWrite(ERROR_INVALID_HANDLE);
    while (size > 0) {
      DWORD written = 0;
      if (!WriteFile(out, bytes, static_cast<DWORD>(size), &written, nullptr)) {
        return failWrite(GetLastError());
      }
      if (written == 0) return failWrite(ERROR_DISK_FULL);  // a write that takes nothing: no room
      bytes += written;
      size -= written;
    }
    return 0;
  }

  void writeError(std::string_view text) override {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (!usable(err)) return;
    const char* bytes = text.data();
    size_t size = text.size();
    while (size > 0) {
      DWORD written = 0;
      if (!WriteFile(err, bytes, static_cast<DWORD>(size), &written, nullptr) || written == 0) {
        return;  // lost
      }
      bytes += written;
      size -= written;
    }
  }

  bool inputIsTerminal() override {
    DWORD mode;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    return usable(in) && GetConsoleMode(in, &mode);
  }

  std::string_view readFailure() override {
    return win32Reason(readCode_, readReason_, sizeof readReason_);
  }
  std::string_view writeFailure() override {
    return win32Reason(writeCode_, writeReason_, sizeof writeReason_);
  }

 private:
  int failWrite(DWORD code) {
    writeCode_ = code;
    return errorForWin32(code);
  }

  bool inputEnded_ = false;
  DWORD readCode_ = 0;
  DWORD writeCode_ = 0;
  char readReason_[256];
  char writeReason_[256];
};

}  // namespace

Streams& hostStreams() {
  static Win32Streams host;
  return host;
}
