#include "host/win32_terminal.h"

#include <windows.h>

#include <string>
#include <vector>

#include "dosrt/terminal.h"
#include "host/host.h"

// Console text arrives as UTF-8 with the few terminal control sequences
// that the console and the screen control write (cursor home and moves,
// clearing). A Windows console is driven through its own API instead, so
// those sequences are carried out here and the text is written as UTF-16.
//
// The program's own screen is a second console screen buffer, as large as
// the window, made the active one; leaving it makes the start-up buffer
// active again, which shows what was there before, unchanged. The window
// itself is never resized.

namespace {

class Win32Terminal : public Terminal {
 public:
  void writeOutput(std::string_view bytes) override;
  bool outputIsTerminal() override;
  bool inputIsTerminal() override;
  bool hasDisplay() override;
  int displayColumns() override;
  int displayRows() override;
  void writeDisplay(std::string_view bytes) override;
  void enterOwnScreen() override;
  void leaveOwnScreen() override;
  void waitForNewKey() override;
  void readKeyDiscardingTyped() override;
};

HANDLE displayHandle = nullptr;  // the start-up screen buffer; null: not yet opened
HANDLE inputHandle = nullptr;    // the console's input events; null: not yet opened
HANDLE ownBuffer = INVALID_HANDLE_VALUE;

HANDLE openConsole(const char* name) {
  HANDLE handle =
      CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  DWORD mode;
  if (handle != INVALID_HANDLE_VALUE && !GetConsoleMode(handle, &mode)) {
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
  return handle;
}

HANDLE display() {
  if (displayHandle == nullptr) displayHandle = openConsole("CONOUT$");
  return displayHandle;
}

HANDLE keyboard() {
  if (inputHandle == nullptr) inputHandle = openConsole("CONIN$");
  return inputHandle;
}

bool isConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The screen buffer that text for the console goes to: the program's own
// while it is shown.
HANDLE shownBuffer(HANDLE fallback) {
  return ownBuffer != INVALID_HANDLE_VALUE ? ownBuffer : fallback;
}

void writeAll(HANDLE handle, const char* bytes, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes, static_cast<DWORD>(size), &written, nullptr) || written == 0)
      return;  // lost
    bytes += written;
    size -= written;
  }
}

void writeText(HANDLE console, std::string_view text) {
  if (text.empty()) return;
  int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  const wchar_t* rest = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(console, rest, left, &written, nullptr) || written == 0) return;
    rest += written;
    left -= written;
  }
}

void blank(HANDLE console, const CONSOLE_SCREEN_BUFFER_INFO& info) {
  const SMALL_RECT& window = info.srWindow;
  DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    COORD start = {window.Left, row};
    DWORD done;
    FillConsoleOutputCharacterW(console, L' ', width, start, &done);
    FillConsoleOutputAttribute(console, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE, width,
                               start, &done);
  }
}

// One control sequence: ESC "[" parameters final.
void control(HANDLE console, std::string_view parameters, char final) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return;
  std::vector<int> numbers(1, 0);
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  int count = numbers[0] > 0 ? numbers[0] : 1;
  const SMALL_RECT& window = info.srWindow;
  COORD cursor = info.dwCursorPosition;
  auto clamp = [](int value, int low, int high) {
    return static_cast<SHORT>(value < low ? low : value > high ? high : value);
  };
  switch (final) {
    case 'H':
    case 'f': {
      int row = numbers[0] > 0 ? numbers[0] : 1;
      int column = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1;
      cursor.Y = clamp(window.Top + row - 1, window.Top, window.Bottom);
      cursor.X = clamp(window.Left + column - 1, window.Left, window.Right);
      break;
    }
    case 'A':
      cursor.Y = clamp(cursor.Y - count, window.Top, window.Bottom);
      break;
    case 'B':
      cursor.Y = clamp(cursor.Y + count, window.Top, window.Bottom);
      break;
    case 'C':
      cursor.X = clamp(cursor.X + count, window.Left, window.Right);
      break;
    case 'D':
      cursor.X = clamp(cursor.X - count, window.Left, window.Right);
      break;
    case 'J':
      if (numbers[0] == 2) blank(console, info);
      return;
    default:
      return;  // nothing else is written
  }
  SetConsoleCursorPosition(console, cursor);
}

void writeConsole(HANDLE console, std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    size_t escape = bytes.find('\x1b', i);
    if (escape == std::string_view::npos) escape = bytes.size();
    writeText(console, bytes.substr(i, escape - i));
    if (escape == bytes.size()) break;
    if (escape + 1 >= bytes.size() || bytes[escape + 1] != '[') {  // a lone escape is dropped
      i = escape + 1;
      continue;
    }
    size_t end = escape + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
    if (end == bytes.size()) break;
    control(console, bytes.substr(escape + 2, end - escape - 2), bytes[end]);
    i = end + 1;
  }
}

COORD windowSize(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return {80, 25};
  return {static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
          static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

// Counts the key presses waiting in the console's input, reading none.
int waitingKeys(HANDLE input, DWORD& events) {
  events = 0;
  if (!GetNumberOfConsoleInputEvents(input, &events)) return -1;
  if (events == 0) return 0;
  std::vector<INPUT_RECORD> records(events);
  DWORD got = 0;
  if (!PeekConsoleInputW(input, records.data(), events, &got)) return -1;
  int keys = 0;
  for (DWORD i = 0; i < got; ++i) {
    if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) ++keys;
  }
  return keys;
}

BOOL WINAPI onInterrupt(DWORD) {
  if (ownBuffer != INVALID_HANDLE_VALUE && isConsole(displayHandle))
    SetConsoleActiveScreenBuffer(displayHandle);
  return FALSE;  // the system's own handling ends the run
}

}  // namespace

void restoreConsoleOnInterrupt() { SetConsoleCtrlHandler(onInterrupt, TRUE); }

void Win32Terminal::writeOutput(std::string_view bytes) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  if (isConsole(out)) {
    writeConsole(shownBuffer(out), bytes);
  } else {
    writeAll(out, bytes.data(), bytes.size());
  }
}

bool Win32Terminal::outputIsTerminal() { return isConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }
bool Win32Terminal::inputIsTerminal() { return isConsole(GetStdHandle(STD_INPUT_HANDLE)); }
bool Win32Terminal::hasDisplay() { return display() != INVALID_HANDLE_VALUE; }

int Win32Terminal::displayColumns() {
  return hasDisplay() ? windowSize(shownBuffer(display())).X : 80;
}

int Win32Terminal::displayRows() {
  return hasDisplay() ? windowSize(shownBuffer(display())).Y : 25;
}

void Win32Terminal::writeDisplay(std::string_view bytes) {
  if (hasDisplay()) writeConsole(shownBuffer(display()), bytes);
}

void Win32Terminal::enterOwnScreen() {
  if (!hasDisplay() || ownBuffer != INVALID_HANDLE_VALUE) return;
  COORD size = windowSize(display());
  HANDLE buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) return;
  // As large as the window, so it has no scroll-back: the window first
  // when the new buffer is smaller than its own window, else the buffer.
  SMALL_RECT window = {0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
  if (!SetConsoleScreenBufferSize(buffer, size)) {
    SetConsoleWindowInfo(buffer, TRUE, &window);
    SetConsoleScreenBufferSize(buffer, size);
  }
  SetConsoleWindowInfo(buffer, TRUE, &window);
  SetConsoleTextAttribute(buffer, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
  if (!SetConsoleActiveScreenBuffer(buffer)) {
    CloseHandle(buffer);
    return;
  }
  ownBuffer = buffer;
}

void Win32Terminal::leaveOwnScreen() {
  if (ownBuffer == INVALID_HANDLE_VALUE) return;
  SetConsoleActiveScreenBuffer(display());
  CloseHandle(ownBuffer);
  ownBuffer = INVALID_HANDLE_VALUE;
}

// Counts the key presses waiting and returns when more arrive. The events
// are only peeked at, so the key stays for the command shell.
void Win32Terminal::waitForNewKey() {
  HANDLE input = keyboard();
  if (input == INVALID_HANDLE_VALUE) return;
  DWORD events = 0;
  int before = waitingKeys(input, events);
  for (;;) {
    int now = waitingKeys(input, events);
    if (now < 0 || now > before) return;
    before = now;  // another reader of the console took some
    if (events > 0) {
      // Events typed before the wait keep the input signalled.
      Sleep(20);
      continue;
    }
    if (WaitForSingleObject(input, 500) == WAIT_FAILED) return;
  }
}

void Win32Terminal::readKeyDiscardingTyped() {
  Sleep(150);
  HANDLE input = keyboard();
  if (input == INVALID_HANDLE_VALUE) {
    char key;
    DWORD got;
    ReadFile(GetStdHandle(STD_INPUT_HANDLE), &key, 1, &got, nullptr);
    return;
  }
  FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

Terminal& hostTerminal() {
  static Win32Terminal host;
  return host;
}
