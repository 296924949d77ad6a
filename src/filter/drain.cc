/*
 * Reads standard input block by block and discards it, until a read fails or brings nothing.
 */
#include "filter/drain.h"

#include "dosrt/streams.h"
#include "textio/block_size.h"

void finishFilter(const FilterRun& run) {
  Streams& host = streams();
  if (!run.messageOnStandardInput && host.inputIsTerminal()) return;
  char buffer[kStreamBlockSize];
  size_t got = 0;
  while (host.readInput(buffer, sizeof buffer, got) == 0 && got > 0) {
  }
}
