#include "host/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "dosrt/terminal.h"
#include "host/host.h"

namespace {

class PosixTerminal : public Terminal {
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

constexpr const char* kEnterOwnScreen = "\x1b[?1049h";
constexpr const char* kLeaveOwnScreen = "\x1b[?1049l";

int ttyHandle = -2;  // not yet opened
volatile sig_atomic_t ownScreenShown = 0;
volatile sig_atomic_t modeChanged = 0;
struct termios savedMode;

int tty() {
  if (ttyHandle == -2) ttyHandle = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return ttyHandle;
}

void writeAll(int handle, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(handle, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // lost
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// Non-canonical input without echo; the old mode is kept for restoreMode.
bool quietMode(int handle) {
  if (::tcgetattr(handle, &savedMode) != 0) return false;
  struct termios quiet = savedMode;
  quiet.c_lflag &= ~(ICANON | ECHO);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  modeChanged = 1;  // before the change, so a signal during it restores
  if (::tcsetattr(handle, TCSANOW, &quiet) == 0) return true;
  modeChanged = 0;
  return false;
}

// Without flushing: what was typed stays for the shell.
void restoreMode(int handle) {
  if (modeChanged) ::tcsetattr(handle, TCSANOW, &savedMode);
  modeChanged = 0;
}

// Bytes typed and not yet read; -1 when the terminal cannot tell.
int waitingBytes(int handle) {
  int count = 0;
  return ::ioctl(handle, FIONREAD, &count) == 0 ? count : -1;
}

void onSignal(int number) {
  if (ttyHandle >= 0) {
    if (modeChanged) ::tcsetattr(ttyHandle, TCSANOW, &savedMode);
    if (ownScreenShown) {
      ssize_t ignored = ::write(ttyHandle, kLeaveOwnScreen, 8);
      (void)ignored;
    }
  }
  ::signal(number, SIG_DFL);
  ::raise(number);
}

}  // namespace

void restoreTerminalOnSignals() {
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(number, onSignal);
}

void PosixTerminal::writeOutput(std::string_view bytes) { writeAll(1, bytes.data(), bytes.size()); }

bool PosixTerminal::outputIsTerminal() { return ::isatty(1) == 1; }
bool PosixTerminal::inputIsTerminal() { return ::isatty(0) == 1; }
bool PosixTerminal::hasDisplay() { return tty() >= 0; }

namespace {
// The window's size; 80 by 25 when the terminal does not tell.
struct winsize windowSize() {
  struct winsize size = {};
  if (tty() < 0 || ::ioctl(tty(), TIOCGWINSZ, &size) != 0) size = {};
  if (size.ws_col == 0) size.ws_col = 80;
  if (size.ws_row == 0) size.ws_row = 25;
  return size;
}
}  // namespace

int PosixTerminal::displayColumns() { return windowSize().ws_col; }
int PosixTerminal::displayRows() { return windowSize().ws_row; }

void PosixTerminal::writeDisplay(std::string_view bytes) {
  if (tty() >= 0) writeAll(tty(), bytes.data(), bytes.size());
}

void PosixTerminal::enterOwnScreen() {
  writeDisplay(kEnterOwnScreen);
  ownScreenShown = 1;
}

void PosixTerminal::leaveOwnScreen() {
  writeDisplay(kLeaveOwnScreen);
  ownScreenShown = 0;
}

// Counts the bytes waiting once the terminal is quiet and returns when
// more arrive. Nothing is read, so the key is left for the shell.
void PosixTerminal::waitForNewKey() {
  int handle = tty();
  if (handle < 0 || !quietMode(handle)) return;
  int before = waitingBytes(handle);
  for (;;) {
    int now = waitingBytes(handle);
    if (now < 0 || now > before) break;
    before = now;   // another reader of the terminal took some
    if (now > 0) {  // bytes typed before the wait keep the handle readable
      ::usleep(20000);
      continue;
    }
    struct pollfd ready = {handle, POLLIN, 0};
    if (::poll(&ready, 1, 500) < 0 && errno != EINTR) break;
    if (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) break;
  }
  restoreMode(handle);
}

void PosixTerminal::readKeyDiscardingTyped() {
  int handle = tty() >= 0 ? tty() : 0;
  ::usleep(150000);
  ::tcflush(handle, TCIFLUSH);
  if (!quietMode(handle)) return;
  char key = 0;
  while (::read(handle, &key, 1) < 0 && errno == EINTR) {
  }
  // A key that sends an escape sequence is one key: its other bytes
  // arrive with the first and are read with it.
  if (key == 27) {
    for (int rest = waitingBytes(handle); rest > 0; --rest) {
      if (::read(handle, &key, 1) != 1) break;
    }
  }
  restoreMode(handle);
}

Terminal& hostTerminal() {
  static PosixTerminal host;
  return host;
}
