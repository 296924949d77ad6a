#include "filter/drain.h"

#include "dosrt/streams.h"
#include "textio/block_size.h"

void finishFilter() {
  Streams& host = streams();
  if (host.inputIsTerminal()) return;
  char buffer[kStreamBlockSize];
  size_t got = 0;
  while (host.readInput(buffer, sizeof buffer, got) == 0 && got > 0) {
  }
}
