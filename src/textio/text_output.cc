#include "textio/text_output.h"

#include <algorithm>
#include <cstring>
#include <new>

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

void TextOutput::open(std::string_view name, Where where) {
  ResolvedName resolved = resolveName(name, NameUse::open, where);
  std::string full = resolved.full();
  if (findOpenFile(full, nullptr)) raise(kFileAlreadyOpen, where);
  HostName host;
  if (int error = findHostName(resolved, host)) raise(error, where);
  buffer_.reset(new (std::nothrow) char[kBlockSize]);
  if (!buffer_) raise(kOutOfMemory, where);
  int handle;
  if (host.exists) {
    FileInfo info;
    if (int error = disk().stat(host.path, info)) raise(error, where);
    // Another name of the open input (a link) is the input all the same.
    if (findOpenFile(full, &info)) raise(kFileAlreadyOpen, where);
    if (info.isDirectory || info.readOnly) raise(kPathFileAccessError, where);
    if (int error = disk().openWrite(host.path, handle)) raise(error, where);
    cutPending_ = true;
  } else {
    if (int error = disk().create(host.path, handle)) raise(error, where);
    cutPending_ = false;
  }
  if (int error = disk().handleInfo(handle, identity_)) {
    disk().close(handle);
    raise(error, where);
  }
  handle_ = handle;
  count_ = 0;
  name_ = full;
  directory_ = host.directory;
  registerOpenFile(this);
}

void TextOutput::append(const char* bytes, size_t size, const Where& where) {
  if (size == 0) return;  // an empty view may point at nothing
  if (size <= kBlockSize - count_) {  // fits the buffer as it is
    std::memcpy(buffer_.get() + count_, bytes, size);
    count_ += size;
    return;
  }
  while (size > 0) {
    if (count_ == kBlockSize) writeOut(where);
    size_t room = std::min(size, kBlockSize - count_);
    std::memcpy(buffer_.get() + count_, bytes, room);
    count_ += room;
    bytes += room;
    size -= room;
  }
}

void TextOutput::writeText(std::string_view text, Where where) {
  append(text.data(), text.size(), where);
}

void TextOutput::writeLine(std::initializer_list<std::string_view> parts, Where where) {
  size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  if (total + 2 <= kBlockSize - count_) {  // fits the buffer as it is
    char* to = buffer_.get() + count_;
    for (std::string_view part : parts) to = std::copy(part.begin(), part.end(), to);
    *to++ = '\r';
    *to++ = '\n';
    count_ = to - buffer_.get();
    return;
  }
  for (std::string_view part : parts) append(part.data(), part.size(), where);
  append("\r\n", 2, where);
}

void TextOutput::writeOut(const Where& where) {
  if (cutPending_) {
    if (int error = disk().cut(handle_)) fail(error, where);
    cutPending_ = false;
  }
  if (count_ > 0) {
    if (int error = disk().write(handle_, buffer_.get(), count_)) fail(error, where);
  }
  count_ = 0;
}

void TextOutput::fail(int error, const Where& where) {
  disk().close(handle_);
  handle_ = -1;
  buffer_.reset();
  unregisterOpenFile(this);
  raise(error, where);
}

void TextOutput::close(Where where) {
  if (handle_ < 0) return;
  writeOut(where);
  if (int error = disk().sync(handle_, directory_)) fail(error, where);
  int error = disk().close(handle_);
  handle_ = -1;
  buffer_.reset();
  unregisterOpenFile(this);
  if (error) raise(error, where);
}
