// Screen control for the usage screen: text rows, clearing, a key wait.
// The screen as it was at start-up is put back at the end of the run.
#pragma once

#include "dosrt/basic_error.h"

// Notes the screen as it is at start-up.
void recordScreen();

// 80 columns by rows rows (25, 43 or 50); any other count fails.
void setTextRows(int rows, Where where = Where::current());
void clearScreen();
// Returns after a key press; the key stays for whatever reads next.
void waitForKey();

// Puts back the start-up screen when the run changed it.
void restoreScreen();
