// The files a run holds open. Both ways of ending a run close them, and a
// file may not be opened as output, or deleted, while it is open.
#pragma once

#include <string>

#include "textio/basic_error.h"
#include "textio/disk.h"

class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual const std::string& resolvedName() const = 0;
  virtual const FileInfo& identity() const = 0;
  // Writes out what is buffered and closes; a failure is raised at where.
  virtual void closeFile(const Where& where) = 0;
};

void registerOpenFile(OpenFile* file);
void unregisterOpenFile(OpenFile* file);

// The open file with this resolved name or this device and inode, if any.
OpenFile* findOpenFile(const std::string& resolvedName, const FileInfo* identity);

// Closes every open file, outputs first. Quietly: failures are dropped.
void closeAllQuietly();
// Closes every open file; the first failure is raised.
void closeAll(const Where& where);
