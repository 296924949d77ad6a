#include "textio/text_output.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dosrt/streams.h"
#include "textio/dos_names.h"
#include "textio/host_names.h"
#include "textio/safe_files.h"

TextOutput::~TextOutput() {
  // A failure unwinds past the run's files: they are closed on the way, their
  // buffered bytes written out first.
  try {
    close(Where::current());
  } catch (const BasicError&) {
  }
}

// The new file takes the name of the entry it replaces (an existing
// out.cnm stays out.cnm). It is created only where the name is free and
// locked at once; when another program took the name or the lock first,
// the run leaves the name to it.
void TextOutput::open(std::string_view name, const FileInfo& like, Where where) {
  ResolvedName resolved = resolveName(name, NameUse::open, where);
  std::string full = resolved.full();
  if (findOpenFile(full, nullptr)) raise(kFileAlreadyOpen, where);
  HostName host;
  if (int error = findHostName(resolved, host)) raise(error, where);
  allocate(kBlockSize, kFileBlocksAtOnce, where);
  lineFeedOnly_ = false;
  if (host.exists) makeWay(host.path, where);
  uint32_t permissions = (like.permissions | 0200) & 0777;
  handle_ = createOutputFile(host.path, permissions, like.group, identity_, where);
  disk_ = &disk();
  notStarted_ = 0;
  fileSize_ = 0;
  completed_ = false;
  name_ = full;
  hostPath_ = host.path;
  directory_ = host.directory;
  registerOpenFile(this);
}

void TextOutput::openStandardOutput(Where where) {
  allocate(kStreamBlockSize, 1, where);
  lineFeedOnly_ = false;
  toStandardOutput_ = true;
}

void TextOutput::allocate(size_t blockSize, size_t blocksAtOnce, const Where& where) {
  buffer_.reset(new (std::nothrow) char[(kMovesAfter + blocksAtOnce) * blockSize + kRoom]);
  if (!buffer_) raise(kOutOfMemory, where);
  blockSize_ = blockSize;
  writeAfter_ = blocksAtOnce * blockSize;
  written_ = 0;
  writeAt_ = buffer_.get() + writeAfter_;
  end_ = buffer_.get();
}

void TextOutput::append(const char* bytes, size_t size, Where where) {
  while (size > 0) {
    // More bytes follow, so that every full block goes.
    size_t pending = end_ - (buffer_.get() + written_);
    if (pending >= blockSize_) {
      writeFullBlocks(blockSize_ - 1, where);
      pending = end_ - (buffer_.get() + written_);
    }
    size_t room = std::min(size, blockSize_ - pending);
    std::memcpy(end_, bytes, room);
    end_ += room;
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

// One system write.
void TextOutput::writeBytes(const char* bytes, size_t size, const Where& where) {
  if (toStandardOutput_) return writeStandardOutput(bytes, size, where);
  if (int error = disk_->write(handle_, bytes, size)) fail(error, where);
  countFileBytes(size);
}

// A file is asked to start its write-back after each kWriteBackInterval
// bytes, so that the sync in close meets less at once.
inline void TextOutput::countFileBytes(size_t size) {
  fileSize_ += size;
  notStarted_ += size;
  if (notStarted_ >= kWriteBackInterval) {
    disk_->startWriteBack(handle_);
    notStarted_ = 0;
  }
}

void TextOutput::writeStandardOutput(const char* bytes, size_t size, const Where& where) {
  if (holding_) {
    if (held_.size() + size > kHeldOutputLimit) raise(kHoldLimitPassed, where);
    held_.append(bytes, size);
    return;
  }
  if (int error = streams().writeOutput(bytes, size)) fail(error, where);
}

// Full blocks while more than keep bytes are left: a last full block waits
// for the next byte, unless keep says that it follows. What is left moves
// to the front once the blocks written reach kMovesAfter.
void TextOutput::writeFullBlocks(size_t keep, Where where) {
  // In locals: as far as the compiler knows a write may change any member,
  // which would then be read again after each block. written_ is stored
  // after each, so that it holds if a write fails. A file's blocks go to
  // the disk's write directly, standard output's by its way.
  const char* buffer = buffer_.get();
  size_t at = written_;
  size_t end = end_ - buffer;
  size_t block = blockSize_;
  if (toStandardOutput_) {
    while (end - at > keep) {
      writeStandardOutput(buffer + at, block, where);
      at += block;
      written_ = at;
    }
  } else {
    Disk* disk = disk_;
    int handle = handle_;
    while (end - at > keep) {
      if (int error = disk->write(handle, buffer + at, block)) fail(error, where);
      countFileBytes(block);
      at += block;
      written_ = at;
    }
  }
  if (written_ >= kMovesAfter * blockSize_) {
    size_t pending = end - written_;
    std::memmove(buffer_.get(), buffer_.get() + written_, pending);
    end_ = buffer_.get() + pending;
    written_ = 0;
  }
  writeAt_ = buffer_.get() + written_ + writeAfter_;
}

void TextOutput::writeOut(const Where& where) {
  while (end_ > buffer_.get() + written_) {
    size_t size = std::min(static_cast<size_t>(end_ - (buffer_.get() + written_)), blockSize_);
    writeBytes(buffer_.get() + written_, size, where);
    written_ += size;
  }
  written_ = 0;
  writeAt_ = buffer_.get() + writeAfter_;
  end_ = buffer_.get();
}

void TextOutput::release() {
  handle_ = -1;
  toStandardOutput_ = holding_ = false;
  std::string().swap(held_);
  buffer_.reset();
  end_ = writeAt_ = nullptr;
  unregisterOpenFile(this);
}

void TextOutput::abandon() {
  if (toStandardOutput_) release();
}

void TextOutput::stopHolding(Where where) {
  if (!holding_) return;
  holding_ = false;
  std::string held;
  held.swap(held_);
  if (!held.empty()) writeBytes(held.data(), held.size(), where);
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
void TextOutput::complete(Where where) {
  if (handle_ < 0 || completed_) return;
  writeOut(where);
  if (int error = disk().sync(handle_, directory_)) fail(error, where);
  checkStillNamed(where);
  completed_ = true;
}

void TextOutput::checkStillNamed(Where where) {
  if (!stillHolds(hostPath_, identity_, handle_, fileSize_)) fail(kPermissionDenied, where);
}

void TextOutput::close(Where where) {
  if (toStandardOutput_) {
    stopHolding(where);
    writeOut(where);  // standard output stays open for whoever comes after
    release();
    return;
  }
  if (handle_ < 0) return;
  complete(where);
  int error = disk().close(handle_);
  release();
  if (error) raise(error, where);
}
