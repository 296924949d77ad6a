#include "textio/text_input.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "textio/dos_names.h"
#include "textio/host_names.h"
#include "textio/line_scan.h"
#include "textio/safe_files.h"

TextInput::~TextInput() {
  // A failure unwinds past the run's files: they are closed on the way, their
  // buffered bytes written out first.
  try {
    close(Where::current());
  } catch (const BasicError&) {
  }
}

// Only a regular file is read, under a shared lock (safe_files.h).
void TextInput::open(std::string_view name, Where where) {
  ResolvedName resolved = resolveName(name, NameUse::open, where);
  HostName host;
  if (int error = findHostName(resolved, host)) raise(error, where);
  if (!host.exists) raise(kFileNotFound, where);
  startReading(kBlockSize, false, where);
  source_.readFile(disk(), openInputFile(host.path, identity_, where));
  name_ = resolved.full();
  hostPath_ = host.path;
  registerOpenFile(this);
}

void TextInput::openStandardInput(Where where) {
  startReading(kStreamBlockSize, true, where);
  source_.readStandardInput();
}

void TextInput::openHostFile(const std::string& path, Where where) {
  startReading(kStreamBlockSize, true, where);
  source_.readFile(disk(), openHostInputFile(path, identity_, where));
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
  source_.start(filterMessage);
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
        if (keepingTexts_) saveKeptTexts(spare_.get());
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
  RunEnds ends = source_.lineFeedEnds() ? RunEnds::lineFeed : RunEnds::crLf;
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
  if (shortEnough() && (crEnds || (source_.lineFeedEnds() && p != end && *p == '\n'))) {
    position_ = (p - buffer_.get()) + (crEnds && p[1] == '\n' ? 2 : 1);
    heldLineFeed_ = false;
    return {from, static_cast<size_t>(p - from)};
  }
  return gatherLine(where, nullptr);
}

bool TextInput::readBehind(const Where& where) {
  size_t got = 0;
  source_.read(buffer_.get() + count_, blockSize_, got, where);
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
    if (c == '\n' && source_.lineFeedEnds()) return {buffer_.get() + start, kept - start};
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
  source_.keepWhatIsRead();
  if (atEnd(where)) return false;
  bool tooLong = false;
  line = gatherLine(where, &tooLong);
  return !tooLong && !source_.keptAll();
}

void TextInput::saveKeptTexts(const char* bytes) {
  if (!keepingTexts_) return;
  auto begin = reinterpret_cast<uintptr_t>(bytes);
  for (KeptText* text : keptTexts_) {
    if (text == nullptr) continue;
    auto at = reinterpret_cast<uintptr_t>(text->view.data());
    if (at < begin || at - begin > capacity_) continue;
    text->store.assign(text->view);
    text->view = text->store;
  }
}

void TextInput::rewind() {
  saveKeptTexts(buffer_.get());
  saveKeptTexts(spare_.get());
  moves_ += 2;  // the bytes are read again from the buffer's front
  source_.rewind();
  count_ = position_ = 0;
  moreData_ = true;
}

std::string_view TextInput::readBytes(Where where) {
  if (position_ == count_) {
    size_t got = 0;
    saveKeptTexts(buffer_.get());
    saveKeptTexts(spare_.get());
    moves_ += 2;
    source_.read(buffer_.get(), blockSize_, got, where);
    position_ = 0;
    count_ = got;
  }
  std::string_view bytes(buffer_.get() + position_, count_ - position_);
  position_ = count_;
  return bytes;
}

void TextInput::close(Where) {
  if (!source_.isOpen()) return;
  source_.close();
  keepingTexts_ = false;
  buffer_.reset();
  spare_.reset();
  unregisterOpenFile(this);
}

void TextInput::deleteAndClose(Where where) {
  if (source_.handle() < 0) raise(kFileNotFound, where);
  int error = removeIfStillNamed(hostPath_, source_.handle());
  close(where);
  if (error) raise(error, where);
}
