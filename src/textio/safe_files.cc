/*
 * Opens, replaces and removes files by name while other programs may change those names. The
 * longer functions ask the disk step by step, where 0 means success, and carry the first error
 * along so that later steps are skipped. For removal and output, sameFile compares what a name
 * shows with what the open handle shows. A handle opened here is closed before an error is raised.
 * makeWay comes before createOutputFile, which needs a free name.
 */
#include "textio/safe_files.h"

#include "textio/host_names.h"
#include "textio/open_files.h"

int openInputFile(const std::string& path, FileInfo& identity, const Where& where) {
  FileInfo info;
  if (int error = disk().stat(path, info)) raise(error, where);
  if (info.kind != FileKind::regular) raise(kPathFileAccessError, where);
  int handle;
  if (int error = disk().openToConsume(path, handle)) raise(error, where);
  int error = disk().handleInfo(handle, info);
  if (error == 0 && info.kind != FileKind::regular) error = kPathFileAccessError;
  if (error == 0) error = disk().lock(handle, /*exclusive=*/false);
  // The handle is a bare number that nothing closes on unwinding; identity is left untouched on
  // failure.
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
  // Unlike openInputFile, this accepts pipes and devices too, and takes no lock.
  if (error == 0 && info.kind == FileKind::directory) error = kPathFileAccessError;
  if (error) {
    disk().close(handle);
    raise(error, where);
  }
  identity = info;
  return handle;
}

namespace {

// Removes the converted file at path by way of a name of the run's own; 0
// or the host's error.
int removeByRenaming(const std::string& path, const std::string& directory,
                     const FileInfo& converted) {
  std::string aside;
  int error = kPermissionDenied;
  // A fresh name: one that another program already holds is never taken.
  for (uint64_t n = converted.inode; error == kPermissionDenied && n < converted.inode + 100; ++n) {
    // Six digits, zeros kept: inode 42 gives 1000042, and without its first digit 000042. A name
    // already taken moves n on by one, for at most 100 tries.
    std::string digits = std::to_string(1000000 + n % 1000000).substr(1);
    aside = joinHostPath(directory, ".kivelton-" + digits + ".del");
    error = disk().renameNoReplace(path, aside);
  }
  if (error == kNotOffered) return disk().remove(path);
  if (error) return error;
  FileInfo moved;
  // stat follows a link, so a renamed link to the converted file still matches.
  error = disk().stat(aside, moved);
  if (error == 0 && !sameFile(moved, converted)) error = kFileNotFound;
  if (error == 0) error = disk().remove(aside);
  // Another file may have taken path by now, so the way back doesn't replace either; the caller
  // gets the error found before it.
  if (error) disk().renameNoReplace(aside, path);
  return error;
}

}  // namespace

int removeIfStillNamed(const std::string& path, const std::string& directory, int handle) {
  FileInfo named, converted, entry;
  int error = disk().stat(path, named);
  if (error == 0) error = disk().handleInfo(handle, converted);
  if (error == 0 && !sameFile(named, converted)) error = kFileNotFound;
  if (error == 0 && named.readOnly) error = kPathFileAccessError;
  // named was reached through any link; entry is the name itself, which tells a link from a file.
  if (error == 0) error = disk().entryInfo(path, entry);
  // Through a link the handle holds what it leads to, which stays.
  if (error == 0) error = entry.kind == FileKind::link ? kNotOffered : disk().removeOpened(handle);
  if (error == kNotOffered) error = removeByRenaming(path, directory, converted);
  return error;
}

void makeWay(const std::string& path, const Where& where) {
  FileInfo reached, entry;
  // A link that leads nowhere fails here, yet its entry is found below and removed; reached is
  // compared only when it was filled.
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
  // Closed only after the removal, so that the lock holds until the name is gone.
  disk().close(probe);
  if (error) raise(error, where);
}

int createOutputFile(const std::string& path, uint32_t permissions, uint32_t group,
                     FileInfo& identity, const Where& where) {
  int handle;
  if (int error = disk().create(path, permissions, group, handle)) raise(error, where);
  int error = disk().lock(handle, /*exclusive=*/true);
  if (error == 0) error = disk().handleInfo(handle, identity);
  // Between the creation and the lock another program could have put its own file under the name.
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

// A failed query counts as no, and the size is compared only once it was read.
bool stillHolds(const std::string& path, const FileInfo& identity, int handle, uint64_t size) {
  FileInfo held;
  return stillNames(path, identity) && disk().handleInfo(handle, held) == 0 && held.size == size;
}
