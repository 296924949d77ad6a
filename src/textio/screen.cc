/*
 * Keeps the text screen's height and puts the terminal back at the end; recordScreen must run
 * first, as setTextRows and restoreScreen measure against startRows.
 */
#include "textio/screen.h"

#include "textio/terminal.h"

namespace {
int startRows = 25;
int rows = 25;
bool ownScreen = false;
}  // namespace

void recordScreen() {
  startRows = terminal().hasDisplay() ? terminal().displayRows() : 25;
  rows = startRows;
  ownScreen = false;
}

void setTextRows(int wanted, Where where) {
  // Without a display any value is ignored, even 7.
  if (!terminal().hasDisplay() || wanted == rows) return;
  if (wanted != 25 && wanted != 43 && wanted != 50) raise(kIllegalFunctionCall, where);
  rows = wanted;
  // Started at 25 rows, 43 enters the own screen and 25 then leaves it, without clearing.
  if (wanted == startRows) {
    restoreScreen();
    return;
  }
  if (!ownScreen) {
    terminal().enterOwnScreen();
    ownScreen = true;
  }
  clearScreen();
}

void clearScreen() {
  if (terminal().hasDisplay()) terminal().writeDisplay("\x1b[H\x1b[2J");
}

void waitForKey() {
  if (terminal().hasDisplay()) terminal().waitForNewKey();
}

void restoreScreen() {
  if (ownScreen) {
    terminal().leaveOwnScreen();
    ownScreen = false;
  }
  rows = startRows;
}
