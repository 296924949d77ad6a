#include "dosrt/screen.h"

#include "dosrt/terminal.h"

namespace {

struct ScreenSize {
  int columns;
  int rows;
  bool operator==(const ScreenSize&) const = default;
};

// The terminal's own screen as the run found it, and what the run shows.
ScreenSize startSize = {80, 25};
ScreenSize shownSize = {80, 25};
bool ownScreen = false;

bool canShow(int rows) { return rows == 25 || rows == 43 || rows == 50; }

}  // namespace

void recordScreen() {
  Terminal& host = terminal();
  startSize = host.hasDisplay() ? ScreenSize{host.displayColumns(), host.displayRows()}
                                : ScreenSize{80, 25};
  shownSize = startSize;
  ownScreen = false;
}

// The terminal's window is never resized: any other size is a screen of
// the program's own on the terminal's alternate screen, and going back to
// the start-up size leaves it, which shows again what was there before.
void setTextRows(int rows, Where where) {
  if (!terminal().hasDisplay()) return;
  ScreenSize wanted = {80, rows};
  if (wanted == shownSize) return;
  if (!canShow(rows)) raise(kIllegalFunctionCall, where);
  if (wanted == startSize) {
    restoreScreen();
    return;
  }
  if (!ownScreen) {
    terminal().enterOwnScreen();
    ownScreen = true;
  }
  shownSize = wanted;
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
  shownSize = startSize;
}
