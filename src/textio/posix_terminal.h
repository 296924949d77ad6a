// The console of a POSIX host: standard output and the controlling terminal.
#pragma once

#include "textio/terminal.h"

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

// Puts the terminal back as it was when a signal ends the run.
void restoreTerminalOnSignals();
