#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/win32_terminal.h"

// The arguments as the runtime split them from the command line, joined
// again by the command tail with single blanks: so an argument that held
// blanks comes out as it was typed, without the quotes that the system put
// around it.
void startHost(int argc, char** argv) {
  // A drive without its disk, or another device fault, is answered by the
  // program with an error number, not by a box that asks the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  restoreConsoleOnInterrupt();

  startTextServices(std::vector<std::string>(argv + 1, argv + argc));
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
