#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "host/host.h"
#include "host/win32_terminal.h"

void startHost() {
  // A drive without its disk, or another device fault, is answered by the
  // program with an error number, not by a box that asks the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  restoreConsoleOnInterrupt();
}

void startFilterHost() {
  // A drive without its disk is answered with an error number, not by a
  // box that asks the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // Nothing of the run goes through the runtime's streams, but should
  // anything do, it too passes CR and LF unchanged.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

bool helpOnSlashQuestion() { return true; }
