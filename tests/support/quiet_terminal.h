// A console that keeps what is written to it and shows nothing: no display,
// no keys to wait for.
#pragma once

#include <string>
#include <string_view>

#include "dosrt/terminal.h"

class QuietTerminal : public Terminal {
 public:
  void writeOutput(std::string_view bytes) override { text += bytes; }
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

  std::string text;  // standard output
};
