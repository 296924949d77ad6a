// The files a run holds open: a file may not be opened as output, or
// deleted, while it is open.
#pragma once

#include <string>

#include "textio/disk.h"

class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual const std::string& resolvedName() const = 0;
  virtual const FileInfo& identity() const = 0;
};

void registerOpenFile(OpenFile* file);
void unregisterOpenFile(OpenFile* file);

// The open file with this resolved name or this device and inode, if any.
OpenFile* findOpenFile(const std::string& resolvedName, const FileInfo* identity);
