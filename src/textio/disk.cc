/*
 * Keeps a bare pointer it never deletes, so the installed Disk must outlive its use.
 */
#include "textio/disk.h"

namespace {
Disk* installed = nullptr;
}

Disk& disk() { return *installed; }
void useDisk(Disk* disk) { installed = disk; }
