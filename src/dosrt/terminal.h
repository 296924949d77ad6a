// The host's console: standard output, and the display and keyboard of the
// controlling terminal.
#pragma once

#include <string_view>

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Standard output, unbuffered. What it cannot take is lost.
  virtual void writeOutput(std::string_view bytes) = 0;
  virtual bool outputIsTerminal() = 0;
  virtual bool inputIsTerminal() = 0;

  // The display: absent without a controlling terminal.
  virtual bool hasDisplay() = 0;
  virtual int displayColumns() = 0;
  virtual int displayRows() = 0;
  virtual void writeDisplay(std::string_view bytes) = 0;
  // Leaves the start-up screen for a screen of the program's own, and back.
  virtual void enterOwnScreen() = 0;
  virtual void leaveOwnScreen() = 0;

  // Returns when a key arrives after the call; the key stays unread.
  virtual void waitForNewKey() = 0;
  // Throws away what was typed, then reads one key without showing it.
  virtual void readKeyDiscardingTyped() = 0;
};

// The terminal the run uses: the one that main installed, the host's own,
// or a test's fake. Nothing may use it before one is installed.
Terminal& terminal();
void useTerminal(Terminal* replacement);
