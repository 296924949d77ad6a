/*
 * Answers the host's streams unless useStreams has set others; null brings the host's back.
 */
#include "textio/streams.h"

#include "textio/host.h"

namespace {
Streams* replacement = nullptr;
}

Streams& streams() { return replacement ? *replacement : hostStreams(); }
void useStreams(Streams* streams) { replacement = streams; }
