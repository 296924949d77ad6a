#include "textio/text_output.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dosrt/streams.h"
#include "textio/dos_names.h"
#include "textio/host_names.h"

TextOutput::~TextOutput() {
  // A failure unwinds past the run's files: they are closed on the way, their
  // buffered bytes written out first.
  try {
    close(Where::current());
  } catch (const BasicError&) {
  }
}

namespace {

// Makes way for the new output: what the name holds is removed, never
// opened for writing. The open input under another name (a link to it) is
// refused first; a directory, a read-only file and an entry that is neither
// a file nor a link (a FIFO, a device) are refused without being opened. A
// link is removed as itself, wherever it leads. A file is removed only
// while no other program holds a lock on it.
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

}  // namespace

// The new file takes the name of the entry it replaces (an existing
// out.cnm stays out.cnm). It is created only where the name is free and
// locked at once; when another program took the name or the lock first,
// the run leaves the name to it.
void TextOutput::open(std::string_view name, uint32_t permissions, Where where) {
  ResolvedName resolved = resolveName(name, NameUse::open, where);
  std::string full = resolved.full();
  if (findOpenFile(full, nullptr)) raise(kFileAlreadyOpen, where);
  HostName host;
  if (int error = findHostName(resolved, host)) raise(error, where);
  allocate(kBlockSize, where);
  lineFeedOnly_ = false;
  if (host.exists) makeWay(host.path, where);
  int handle;
  if (int error = disk().create(host.path, permissions, handle)) raise(error, where);
  FileInfo named;
  int error = disk().lock(handle, /*exclusive=*/true);
  if (error == 0) error = disk().handleInfo(handle, identity_);
  if (error == 0 && (disk().entryInfo(host.path, named) != 0 || !sameFile(named, identity_))) {
    error = kPermissionDenied;
  }
  if (error) {
    disk().close(handle);
    raise(error, where);
  }
  handle_ = handle;
  disk_ = &disk();
  notStarted_ = 0;
  name_ = full;
  hostPath_ = host.path;
  directory_ = host.directory;
  registerOpenFile(this);
}

void TextOutput::openStandardOutput(Where where) {
  allocate(kStreamBlockSize, where);
  lineFeedOnly_ = false;
  toStandardOutput_ = true;
}

void TextOutput::allocate(size_t blockSize, const Where& where) {
  buffer_.reset(new (std::nothrow) char[(kMovesAfter + 1) * blockSize + kRoom]);
  if (!buffer_) raise(kOutOfMemory, where);
  blockSize_ = blockSize;
  written_ = 0;
  count_ = 0;
}

void TextOutput::append(const char* bytes, size_t size, const Where& where) {
  while (size > 0) {
    if (count_ - written_ == blockSize_) writeOut(where);
    size_t room = std::min(size, blockSize_ - (count_ - written_));
    std::memcpy(buffer_.get() + count_, bytes, room);
    count_ += room;
    bytes += room;
    size -= room;
  }
}

void TextOutput::writeLine(std::initializer_list<std::string_view> parts, Where where) {
  size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  if (total + 2 <= kRoom) {
    char* to = beginPieces();
    for (std::string_view part : parts) to = put(to, part);
    return endPieces(putLineEnd(to), where);
  }
  for (std::string_view part : parts) append(part.data(), part.size(), where);
  appendLineEnd(where);
}

// One system write. A file is asked to start its write-back after each
// kWriteBackInterval bytes, so that the sync in close meets less at once.
inline void TextOutput::writeBytes(const char* bytes, size_t size, const Where& where) {
  if (toStandardOutput_) {
    if (int error = streams().writeOutput(bytes, size)) fail(error, where);
    return;
  }
  if (int error = disk_->write(handle_, bytes, size)) fail(error, where);
  notStarted_ += size;
  if (notStarted_ >= kWriteBackInterval) {
    disk_->startWriteBack(handle_);
    notStarted_ = 0;
  }
}

// Every full block but a last one, which waits for the next byte. What is
// left moves to the front once the blocks written reach kMovesAfter.
void TextOutput::writeFullBlocks(const Where& where) {
  while (count_ - written_ > blockSize_) {
    writeBytes(buffer_.get() + written_, blockSize_, where);
    written_ += blockSize_;
  }
  if (written_ >= kMovesAfter * blockSize_) {
    count_ -= written_;
    std::memmove(buffer_.get(), buffer_.get() + written_, count_);
    written_ = 0;
  }
}

void TextOutput::writeOut(const Where& where) {
  if (count_ > written_) writeBytes(buffer_.get() + written_, count_ - written_, where);
  written_ = 0;
  count_ = 0;
}

void TextOutput::release() {
  handle_ = -1;
  toStandardOutput_ = false;
  buffer_.reset();
  unregisterOpenFile(this);
}

void TextOutput::abandon() {
  if (toStandardOutput_) release();
}

void TextOutput::fail(int error, const Where& where) {
  if (handle_ >= 0) disk().close(handle_);
  release();
  raise(error, where);
}

// The name must still name the file when it is complete: a run that took
// the name meanwhile (and so keeps its own input) has the last word, and
// this one fails and keeps its input. The file is still locked here, so no
// run that honours the lock can take the name until it is closed.
void TextOutput::close(Where where) {
  if (toStandardOutput_) {
    writeOut(where);  // standard output stays open for whoever comes after
    release();
    return;
  }
  if (handle_ < 0) return;
  writeOut(where);
  if (int error = disk().sync(handle_, directory_)) fail(error, where);
  FileInfo named;
  if (disk().entryInfo(hostPath_, named) != 0 || !sameFile(named, identity_)) {
    fail(kPermissionDenied, where);
  }
  int error = disk().close(handle_);
  release();
  if (error) raise(error, where);
}
