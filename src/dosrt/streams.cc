/*
 * Keeps a pointer it never deletes, so the installed object must outlive its use.
 */
#include "dosrt/streams.h"

namespace {
Streams* installed = nullptr;
}

Streams& streams() { return *installed; }
void useStreams(Streams* streams) { installed = streams; }
