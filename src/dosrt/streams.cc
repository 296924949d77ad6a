#include "dosrt/streams.h"

#include "host/host.h"

namespace {
Streams* replacement = nullptr;
}

Streams& streams() { return replacement ? *replacement : hostStreams(); }
void useStreams(Streams* streams) { replacement = streams; }
