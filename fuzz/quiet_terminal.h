// A console that takes everything and shows nothing: no display, no keys to
// wait for.
#pragma once

#include "textio/terminal.h"

class QuietTerminal : public Terminal {
 public:
  void writeOutput(std::string_view bytes) override { written += bytes.size(); }
  bool outputIsTerminal() override { return false; }
  bool inputIsTerminal() override { return false; }
  bool hasDisplay() override { return false; }
  int displayColumns() override { return 80; }
  int displayRows() override { return 25; }
  void writeDisplay(std::string_view) override {}
  void enterOwnScreen() override {}
  void leaveOwnScreen() override {}
  void waitForNewKey() override {}
  void readKeyDiscardingTyped() override {}

  size_t written = 0;
};
