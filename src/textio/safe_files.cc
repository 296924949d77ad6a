#include "textio/safe_files.h"

#include "textio/open_files.h"

int openInputFile(const std::string& path, FileInfo& identity, const Where& where) {
  FileInfo info;
  if (int error = disk().stat(path, info)) raise(error, where);
  if (info.kind != FileKind::regular) raise(kPathFileAccessError, where);
  int handle;
  if (int error = disk().openRead(path, handle)) raise(error, where);
  int error = disk().handleInfo(handle, info);
  if (error == 0 && info.kind != FileKind::regular) error = kPathFileAccessError;
  if (error == 0) error = disk().lock(handle, /*exclusive=*/false);
  if (error) {
    disk().close(handle);
    raise(error, where);
  }
  identity = info;
  return handle;
}

int openHostInputFile(const std::string& path, FileInfo& identity, const Where& where) {
  int handle;
  if (int error = disk().openRead(path, handle)) raise(error, where);
  FileInfo info;
  int error = disk().handleInfo(handle, info);
  if (error == 0 && info.kind == FileKind::directory) error = kPathFileAccessError;
  if (error) {
    disk().close(handle);
    raise(error, where);
  }
  identity = info;
  return handle;
}

int removeIfStillNamed(const std::string& path, int handle) {
  FileInfo named, converted;
  int error = disk().stat(path, named);
  if (error == 0) error = disk().handleInfo(handle, converted);
  if (error == 0 && !sameFile(named, converted)) error = kFileNotFound;
  if (error == 0 && named.readOnly) error = kPathFileAccessError;
  if (error == 0) error = disk().remove(path);
  return error;
}

void makeWay(const std::string& path, const Where& where) {
  FileInfo reached, entry;
  bool reaches = disk().stat(path, reached) == 0;
  if (int error = disk().entryInfo(path, entry)) {
    if (error == kFileNotFound) return;  // gone meanwhile
    raise(error, where);
  }
  if ((reaches && findOpenFile("", &reached)) || findOpenFile("", &entry)) {
    raise(kFileAlreadyOpen, where);
  }
  if (entry.kind == FileKind::directory || entry.kind == FileKind::other) {
    raise(kPathFileAccessError, where);
  }
  if (entry.kind == FileKind::link) {
    if (int error = disk().remove(path)) raise(error, where);
    return;
  }
  if (entry.readOnly) raise(kPathFileAccessError, where);
  int probe;
  if (int error = disk().openEntry(path, probe)) raise(error, where);
  FileInfo opened;
  int error = disk().handleInfo(probe, opened);
  // Not what was looked at: the name changed under the run.
  if (error == 0 && (opened.kind != FileKind::regular || !sameFile(opened, entry))) {
    error = kPermissionDenied;
  }
  if (error == 0) error = disk().lock(probe, /*exclusive=*/true);
  // Another program may have put its own file there before the lock.
  if (error == 0 && (disk().entryInfo(path, entry) != 0 || !sameFile(entry, opened))) {
    error = kPermissionDenied;
  }
  if (error == 0) error = disk().remove(path);
  disk().close(probe);
  if (error) raise(error, where);
}

int createOutputFile(const std::string& path, uint32_t permissions, FileInfo& identity,
                     const Where& where) {
  int handle;
  if (int error = disk().create(path, permissions, handle)) raise(error, where);
  int error = disk().lock(handle, /*exclusive=*/true);
  if (error == 0) error = disk().handleInfo(handle, identity);
  if (error == 0 && !stillNames(path, identity)) error = kPermissionDenied;
  if (error) {
    disk().close(handle);
    raise(error, where);
  }
  return handle;
}

bool stillNames(const std::string& path, const FileInfo& identity) {
  FileInfo named;
  return disk().entryInfo(path, named) == 0 && sameFile(named, identity);
}
