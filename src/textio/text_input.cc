#include "textio/text_input.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "textio/dos_names.h"
#include "textio/host_names.h"
#include "textio/line_scan.h"
#include "textio/streams.h"
#include "textio/text_output.h"

TextInput::~TextInput() {
  // A failure unwinds past the run's files: they are closed on the way, their
  // buffered bytes written out first.
  try {
    close(Where::current());
  } catch (const BasicError&) {
  }
}

// Only a regular file is read, also through a link: a FIFO or a device
// would never end. It is looked at before it is opened, so that nothing
// else is ever opened, and again once it is open, since the name may have
// changed in between. It is read under a shared lock, so that no program
// that locks the file writes it meanwhile.
void TextInput::open(std::string_view name, Where where) {
  ResolvedName resolved = resolveName(name, NameUse::open, where);
  HostName host;
  if (int error = findHostName(resolved, host)) raise(error, where);
  if (!host.exists) raise(kFileNotFound, where);
  startReading(kBlockSize, false, where);
  FileInfo info;
  if (int error = disk().stat(host.path, info)) raise(error, where);
  if (info.kind != FileKind::regular) raise(kPathFileAccessError, where);
  int handle;
  if (int error = disk().openToConsume(host.path, handle)) raise(error, where);
  int error = disk().handleInfo(handle, info);
  if (error == 0 && info.kind != FileKind::regular) error = kPathFileAccessError;
  if (error == 0) error = disk().lock(handle, /*exclusive=*/false);
  if (error) {
    disk().close(handle);
    raise(error, where);
  }
  handle_ = handle;
  disk_ = &disk();
  identity_ = info;
  name_ = resolved.full();
  hostPath_ = host.path;
  directory_ = host.directory;
  registerOpenFile(this);
}

void TextInput::openStandardInput(Where where) {
  startReading(kStreamBlockSize, true, where);
  fromStandardInput_ = true;
}

void TextInput::openHostFile(const std::string& path, Where where) {
  startReading(kStreamBlockSize, true, where);
  int handle;
  if (int error = disk().openRead(path, handle)) raise(error, where);
  FileInfo info;
  int error = disk().handleInfo(handle, info);
  if (error == 0 && info.kind == FileKind::directory) error = kPathFileAccessError;
  if (error) {
    disk().close(handle);
    raise(error, where);
  }
  handle_ = handle;
  disk_ = &disk();
  identity_ = info;
  name_ = path;
}

void TextInput::startReading(size_t blockSize, bool filterMessage, const Where& where) {
  blockSize_ = blockSize;
  // The longest line twice over and a block: after the rest of a line has
  // moved to the front, many blocks fit behind it. Past it, each buffer
  // has the room that the line scans may load beyond the bytes read.
  capacity_ = 2 * kLineLimit + blockSize;
  buffer_.reset(new (std::nothrow) char[capacity_ + kLineScanPadding]());
  spare_.reset(buffer_ ? new (std::nothrow) char[capacity_ + kLineScanPadding]() : nullptr);
  if (!spare_) {
    buffer_.reset();
    raise(kOutOfMemory, where);
  }
  count_ = position_ = 0;
  moreData_ = true;
  sourceEnded_ = keeping_ = keptAll_ = lineFeedEnds_ = false;
  lineEndFollower_ = nullptr;
  filterMessage_ = detectLineEnds_ = filterMessage;
  kept_.clear();
  replayed_ = 0;
}

// The next block. A DOS-named input reads its file's bytes as they come;
// a filter's message is read by readFilterBlock.
inline void TextInput::readBlock(char* to, size_t size, size_t& got, const Where& where) {
  if (!filterMessage_) {
    got = 0;
    if (int error = disk_->read(handle_, to, size, got)) raise(error, where);
    return;
  }
  readFilterBlock(to, size, got, where);
}

// What a look ahead kept, once it is rewound, then the file's or the
// stream's own bytes, noting the line ends and keeping the bytes while a
// look ahead runs.
void TextInput::readFilterBlock(char* to, size_t size, size_t& got, const Where& where) {
  got = 0;
  if (replayed_ < kept_.size()) {
    got = kept_.copy(to, size, replayed_);
    replayed_ += got;
    if (replayed_ == kept_.size()) std::string().swap(kept_);
    return;
  }
  if (keeping_ && kept_.size() >= kLookAheadLimit) {
    keptAll_ = true;
    return;
  }
  if (sourceEnded_) return;
  int error =
      fromStandardInput_ ? streams().readInput(to, size, got) : disk_->read(handle_, to, size, got);
  if (error) raise(error, where);
  if (got == 0) sourceEnded_ = true;
  if (keeping_) {
    kept_.append(to, got);
    replayed_ = kept_.size();  // nothing of it to give again until rewind
  }
  if (detectLineEnds_) noteLineEnds(to, got);
}

// The first CR, LF or Ctrl-Z decides: only a lone LF gives LF line ends.
void TextInput::noteLineEnds(const char* bytes, size_t size) {
  for (const char* p = bytes; p != bytes + size; ++p) {
    if (*p == '\r' || *p == '\n' || *p == kCtrlZ) {
      lineFeedEnds_ = *p == '\n';
      detectLineEnds_ = false;
      if (lineEndFollower_) lineEndFollower_->endLinesWithLineFeed(lineFeedEnds_);
      return;
    }
  }
}

void TextInput::passLineEndsTo(TextOutput* output) {
  lineEndFollower_ = output;
  if (output) output->endLinesWithLineFeed(lineFeedEnds_);
}

bool TextInput::refill(size_t& start, size_t& kept, const Where& where) {
  if (position_ == count_) {
    if (count_ + blockSize_ > capacity_) {
      // Of what the buffer holds only the line gathered so far is needed:
      // it moves to the front of the other buffer, and the lines read
      // before it stay where they are until the next move. A line that
      // already stands at the front (it moved there, and its dropped NULs
      // filled the buffer again) stays, and nothing else moves.
      size_t length = kept - start;
      if (start != 0) {
        std::swap(buffer_, spare_);
        std::memcpy(buffer_.get(), spare_.get() + start, length);
        ++moves_;
      }
      start = 0;
      kept = position_ = count_ = length;
    }
    if (!readBehind(where)) return false;
  }
  // At a Ctrl-Z, which stays unread.
  if (buffer_[position_] == kCtrlZ) {
    moreData_ = false;
    return false;
  }
  return true;
}

std::string_view TextInput::takePlainLines(Where where) {
  size_t none = position_;
  if (position_ == count_ && !haveByte(none, none, where)) return {};
  size_t start = position_;
  RunEnds ends = lineFeedEnds_ ? RunEnds::lineFeed : RunEnds::crLf;
  for (;;) {
    const char* end = buffer_.get() + count_;
    position_ += plainRunLength(buffer_.get() + position_, end, ends);
    // A run that stops only because the bytes read so far end inside a
    // line shorter than a block goes on into the next block, while that
    // fits behind them without moving the run: most block ends then cost
    // no line by itself.
    if (!moreData_ || count_ + blockSize_ > capacity_ || count_ - position_ >= blockSize_) break;
    const char* rest = buffer_.get() + position_;
    if (rest != end && (isCandidateStart(*rest) || findDecision(rest, end) != end)) break;
    if (!readBehind(where)) break;
  }
  return {buffer_.get() + start, position_ - start};
}

// While the buffer has room behind the bytes read, the blocks that the line
// goes on into are read in place and searched on, so that a line across a
// block's end is one more view; the reads are those that gathering the line
// would make. Any other line is gathered byte by byte.
std::string_view TextInput::readLineOn(const Where& where) {
  const char* from = buffer_.get() + position_;
  const char* end = buffer_.get() + count_;
  const char* p = findDecision(from, end);
  // A line of kLineLimit bytes or more is the gathering's to refuse.
  auto shortEnough = [&] { return static_cast<size_t>(p - from) < kLineLimit; };
  while (moreData_ && count_ + blockSize_ <= capacity_ && shortEnough() &&
         (p == end || (*p == '\r' && end - p == 1)) && readBehind(where)) {
    end = buffer_.get() + count_;
    p = findDecision(p, end);
  }
  bool crEnds = end - p >= 2 && *p == '\r';
  if (shortEnough() && (crEnds || (lineFeedEnds_ && p != end && *p == '\n'))) {
    position_ = (p - buffer_.get()) + (crEnds && p[1] == '\n' ? 2 : 1);
    heldLineFeed_ = false;
    return {from, static_cast<size_t>(p - from)};
  }
  return gatherLine(where, nullptr);
}

bool TextInput::readBehind(const Where& where) {
  size_t got = 0;
  readBlock(buffer_.get() + count_, blockSize_, got, where);
  if (got == 0) {
    moreData_ = false;
    return false;
  }
  count_ += got;
  return true;
}

// The line is gathered in place from start to kept; the bytes from
// position_ on are still to be looked at. A dropped NUL leaves a gap, which
// the rest of the line is moved down to close.
std::string_view TextInput::gatherLine(const Where& where, bool* tooLong) {
  size_t start = position_, kept = position_;
  if (!haveByte(start, kept, where)) raise(kInputPastEnd, where);
  auto overLimit = [&] {
    if (!tooLong) raise(kIllegalFunctionCall, where);
    *tooLong = true;
  };
  bool afterLineFeed = false;  // a CR right after an LF stays in the text
  heldLineFeed_ = false;
  while (haveByte(start, kept, where)) {
    const char* from = buffer_.get() + position_;
    const char* p = findDecision(from, buffer_.get() + count_);
    if (p != from) {  // a run of bytes that needs no decision
      size_t run = p - from;
      if (kept - start + run >= kLineLimit) {
        overLimit();
        return {};
      }
      if (kept != position_) std::memmove(buffer_.get() + kept, from, run);
      kept += run;
      position_ += run;
      afterLineFeed = false;
      continue;
    }
    char c = buffer_[position_++];
    if (c == '\r' && !afterLineFeed) {
      size_t length = kept - start;
      if (haveByte(start, kept, where) && buffer_[position_] == '\n') ++position_;
      return {buffer_.get() + start, length};
    }
    // With LF line ends no LF is ever kept in a line, so no CR follows one.
    if (c == '\n' && lineFeedEnds_) return {buffer_.get() + start, kept - start};
    if (c == '\0') continue;
    if (kept - start + 1 >= kLineLimit) {
      overLimit();
      return {};
    }
    buffer_[kept++] = c;
    afterLineFeed = c == '\n';
    heldLineFeed_ = heldLineFeed_ || afterLineFeed;
  }
  return {buffer_.get() + start, kept - start};
}

bool TextInput::lookAhead(std::string_view& line, Where where) {
  keeping_ = true;
  if (atEnd(where)) return false;
  bool tooLong = false;
  line = gatherLine(where, &tooLong);
  return !tooLong && !keptAll_;
}

void TextInput::rewind() {
  moves_ += 2;  // the bytes are read again from the buffer's front
  keeping_ = keptAll_ = false;
  replayed_ = 0;
  count_ = position_ = 0;
  moreData_ = true;
}

std::string_view TextInput::readBytes(Where where) {
  if (position_ == count_) {
    size_t got = 0;
    moves_ += 2;
    readBlock(buffer_.get(), blockSize_, got, where);
    position_ = 0;
    count_ = got;
  }
  std::string_view bytes(buffer_.get() + position_, count_ - position_);
  position_ = count_;
  return bytes;
}

void TextInput::close(Where) {
  if (handle_ < 0 && !fromStandardInput_) return;
  if (handle_ >= 0) disk().close(handle_);
  handle_ = -1;
  fromStandardInput_ = false;
  buffer_.reset();
  spare_.reset();
  unregisterOpenFile(this);
}

// The name is checked against the open file first. Then the host removes
// the file through its handle where it can; elsewhere the entry is renamed,
// never replacing anything, to a name of the run's own, which no mail
// client picks up, and removed only once that name is seen to hold the
// converted file: a file moved onto the input's name in the meantime is
// never what is removed. A file that is not the converted one goes back
// under its name (error 53). Where the host cannot rename without
// replacing, the name is removed right after the check.
void TextInput::deleteAndClose(Where where) {
  if (handle_ < 0) raise(kFileNotFound, where);
  FileInfo named, converted, entry;
  int error = disk().stat(hostPath_, named);
  if (error == 0) error = disk().handleInfo(handle_, converted);
  if (error == 0 && !sameFile(named, converted)) error = kFileNotFound;
  if (error == 0 && named.readOnly) error = kPathFileAccessError;
  if (error == 0) error = disk().entryInfo(hostPath_, entry);
  // Through a link the handle holds what it leads to, which stays.
  if (error == 0) error = entry.kind == FileKind::link ? kNotOffered : disk().removeOpened(handle_);
  if (error == kNotOffered) error = removeByRenaming(converted);
  close(where);
  if (error) raise(error, where);
  // The removal is made durable while the output is still held. Should
  // that fail, nothing is lost: at worst the input comes back and is
  // converted once more.
  disk().syncDirectory(directory_);
}

int TextInput::removeByRenaming(const FileInfo& converted) {
  std::string aside;
  int error = kPermissionDenied;
  // A fresh name: one that another program already holds is never taken.
  for (uint64_t n = converted.inode; error == kPermissionDenied && n < converted.inode + 100; ++n) {
    std::string digits = std::to_string(1000000 + n % 1000000).substr(1);
    aside = joinHostPath(directory_, ".kivelton-" + digits + ".del");
    error = disk().renameNoReplace(hostPath_, aside);
  }
  if (error == kNotOffered) return disk().remove(hostPath_);
  if (error) return error;
  FileInfo moved;
  error = disk().stat(aside, moved);
  if (error == 0 && !sameFile(moved, converted)) error = kFileNotFound;
  if (error == 0) error = disk().remove(aside);
  if (error) disk().renameNoReplace(aside, hostPath_);
  return error;
}
