#include "textio/disk.h"

#include "host/host.h"

namespace {
Disk* replacement = nullptr;
}

Disk& disk() { return replacement ? *replacement : hostDisk(); }
void useDisk(Disk* disk) { replacement = disk; }
