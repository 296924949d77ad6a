// The host's own words for a Win32 error code, as a failure line shows
// them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

// FormatMessage's text for the code, in buffer, without its closing period
// and line end; nothing for 0. It takes no memory of the program's.
inline std::string_view win32Reason(DWORD code, char* buffer, size_t size) {
  if (code == 0) return {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, buffer, static_cast<DWORD>(size), nullptr);
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' ||
                        buffer[length - 1] == ' ' || buffer[length - 1] == '.')) {
    --length;
  }
  if (length == 0) {  // a code the system has no text for
    int written = wsprintfA(buffer, "Windows error %lu", code);
    length = written > 0 ? static_cast<DWORD>(written) : 0;
  }
  return {buffer, length};
}
