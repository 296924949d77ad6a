/*
 * Keeps one program-wide list of open files as pointers it doesn't own, so a file must be
 * unregistered before it is destroyed.
 */
#include "textio/open_files.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<OpenFile*>& openFiles() {
  static std::vector<OpenFile*> files;
  return files;
}
}  // namespace

void registerOpenFile(OpenFile* file) { openFiles().push_back(file); }

void unregisterOpenFile(OpenFile* file) {
  auto& files = openFiles();
  files.erase(std::remove(files.begin(), files.end(), file), files.end());
}

OpenFile* findOpenFile(const std::string& resolvedName, const FileInfo* identity) {
  for (OpenFile* file : openFiles()) {
    if (file->resolvedName() == resolvedName) return file;
    // Without an identity only the name counts; device and inode also catch a file reached under
    // another name.
    if (identity && file->identity().device == identity->device &&
        file->identity().inode == identity->inode) {
      return file;
    }
  }
  return nullptr;
}
