// The console of a Windows host: standard output, and the console window
// with its screen buffers and input events.
#pragma once

#include "textio/terminal.h"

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

// Shows the start-up screen buffer again when Ctrl-C or closing the window
// ends the run.
void restoreConsoleOnInterrupt();
