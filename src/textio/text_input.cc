#include "textio/text_input.h"

#include <algorithm>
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
  directory_ = host.directory;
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
  // has the room that the line scans and the readers of the bytes ahead
  // may load beyond the bytes read.
  capacity_ = 2 * kLineLimit + blockSize;
  size_t words = (capacity_ + kLineScanPadding) / 64 + 1;
  static_assert(kAheadPadding >= kLineScanPadding);
  buffer_.reset(new (std::nothrow) char[capacity_ + kAheadPadding]());
  spare_.reset(buffer_ ? new (std::nothrow) char[capacity_ + kAheadPadding]() : nullptr);
  marks_.reset(spare_ ? new (std::nothrow) uint64_t[words]() : nullptr);
  if (!marks_) {
    buffer_.reset();
    spare_.reset();
    raise(kOutOfMemory, where);
  }
  filled_ = next_ = given_ = linesRead_ = 0;
  markFrom(0);
  moreToRead_ = true;
  holding_ = lineWasTooLong_ = false;
  decoder_.reset();
  rawBlock_.reset();
  endByte_ = kCtrlZ;
  source_.start(filterMessage);
}

// The words from the one that holds byte from to the one that holds
// filled_, whose bits past filled_ stay clear; that word is only cleared
// when no byte read is in it. The byte at filled_ becomes a NUL with the
// end mark (see nextMark), for the searches by the marks.
void TextInput::markFrom(size_t from) {
  size_t first = from >> 6, last = filled_ >> 6;
  size_t words = last - first + ((filled_ & 63) != 0);
  markControls(buffer_.get() + (first << 6), words, marks_.get() + first);
  marks_[last] = withEndMark(marks_[last], filled_);
  buffer_[filled_] = '\0';
}

// A block that begins at a word's start and fills whole words, as each of
// KIVELTON's 512-byte blocks does behind a line moved to a word's end (see
// readNextBlock), is marked word by word (a 512-byte one by the call of that
// size) and only the word after it is cleared; any other as markFrom marks
// it, the last word's marks made again.
bool TextInput::appendPlainBlock(const Where& where) {
  char* bytes = buffer_.get();
  uint64_t* marks = marks_.get();
  size_t from = filled_;
  size_t got = source_.read(bytes + from, blockSize_, where);
  if (got == 0) return tookBlock(got, where);
  size_t end = from + got;
  filled_ = end;
  given_ += got;
  if (((from | got) & 63) == 0) {
    // Nothing is left to do after the marks, so that no value waits for them.
    marks[end >> 6] = 1;  // the end mark, at its word's first byte
    bytes[end] = '\0';
    if (got == 64 * kMarkedBlockWords) {
      markBlockControls(bytes + from, marks + (from >> 6));
    } else {
      markControls(bytes + from, got >> 6, marks + (from >> 6));
    }
  } else {
    markFrom(from);
  }
  return true;
}

bool TextInput::appendBlock(const Where& where) {
  if (decoder_) return appendDecoded(where);
  return appendPlainBlock(where);
}

bool TextInput::readNextBlock(size_t& lineStart, size_t& lineEnd, const Where& where) {
  if (next_ == filled_) {
    if (filled_ + blockSize_ > capacity_) {
      // Of what the buffer holds only the line gathered so far is needed:
      // it moves to the front of the other buffer, and the lines read
      // before it stay where they are until the next move. It goes where
      // it ends on a word's end, so that the blocks read behind it fill
      // whole words of marks. A line that already stands within a word of
      // the front (it moved there, and its dropped NULs filled the buffer
      // again) stays, and nothing else moves.
      size_t length = lineEnd - lineStart;
      if (lineStart >= 64) {
        if (keepingTexts_) saveKeptTexts(spare_.get());
        std::swap(buffer_, spare_);
        size_t front = (0 - length) & 63;
        std::memcpy(buffer_.get() + front, spare_.get() + lineStart, length);
        ++bufferMoves_;
        lineStart = front;
      }
      lineEnd = next_ = filled_ = lineStart + length;
      // The moved line is read: only the bits past it are cleared. When it
      // ends at a word's end, as a line moved ends, that is the end mark
      // alone, the first bit of the next word.
      if ((filled_ & 63) == 0) {
        marks_[filled_ >> 6] = 1;
        buffer_[filled_] = '\0';
      } else {
        markFrom(filled_);
      }
    }
    if (!appendBlock(where)) return false;
  }
  // At a Ctrl-Z, which stays unread.
  if (static_cast<unsigned char>(buffer_[next_]) == endByte_) {
    moreToRead_ = false;
    return false;
  }
  return true;
}

// A held message's lines are read one by one, each looked at for where it
// begins. What takes a call (a block read) is out of line, so that a run
// within the bytes read costs no more than its scan.
void TextInput::skipByReads(Where where) {
  while (!takeEmptyLine() && !atEnd(where)) {
    if (readLine(where).empty()) break;
  }
}

bool TextInput::readBlockForRun(Where where) {
  size_t noLine = next_;
  return haveNextByte(noLine, noLine, where);
}

// A run that stops only because the bytes read so far end inside a line
// shorter than a block goes on into the next block, while that fits behind
// them without moving the run: most block ends then cost no line by itself.
// The run's place and the buffer's limits stay in locals across the reads
// (which leave the buffer where it is), and each block is searched from
// its own first byte on (plainRunOn), the run's line before it being
// known to be plain so far.
void TextInput::readRunOn(RunEnds ends, Where where) {
  if (ends == RunEnds::lineFeed) return readRunOnAs<RunEnds::lineFeed>(where);
  readRunOnAs<RunEnds::crLf>(where);
}

template <RunEnds ends>
void TextInput::readRunOnAs(const Where& where) {
  const char* bytes = buffer_.get();
  const uint64_t* marks = marks_.get();
  const size_t block = blockSize_, lastBlockStart = capacity_ - blockSize_;
  size_t next = next_;
  while (moreToRead_ && filled_ <= lastBlockStart && filled_ - next < block) {
    size_t blockStart = filled_;
    if (!appendBlock(where)) return;
    // A run that ended with the bytes read ends before a candidate byte.
    if (next == blockStart && kCandidateStarts[static_cast<unsigned char>(bytes[next])]) return;
    PlainRun run = plainRunOn<ends>(bytes, marks, next, blockStart, filled_, linesRead_);
    next_ = next += run.length;
    if (!run.bytesEnded) return;
  }
}

// While the buffer has room behind the bytes read, the blocks that the line
// goes on into are read in place and searched on, so that a line across a
// block's end is one more view; the reads are those that gathering the line
// would make. Any other line is gathered byte by byte.
std::string_view TextInput::readLineAcrossBlocks(size_t firstControl, const Where& where) {
  // Most lines that come here hold no control byte in the bytes read: the
  // next block, read behind them, holds their end, which readLine's fast
  // path then takes, its search from that block on. The line is then
  // shorter than kLineLimit.
  if (firstControl == filled_ && moreToRead_ && filled_ + blockSize_ <= capacity_ &&
      filled_ - next_ + blockSize_ < kLineLimit) {
    if (!appendBlock(where)) return gatherLineBytewise(where, nullptr);
    size_t at;
    std::string_view line;
    if (lineInBuffer(firstControl, at, line)) return line;
  }
  return readLineOnAcrossBlocks(firstControl, where);
}

bool TextInput::readOnInPlace(Where where) {
  if (holding_) return false;
  size_t at = nextMark(marks_.get(), next_);
  if (at != filled_ && (buffer_[at] != '\r' || at + 1 != filled_)) return false;
  return moreToRead_ && filled_ + blockSize_ <= capacity_ &&
         filled_ - next_ + blockSize_ < kLineLimit && appendBlock(where);
}

std::string_view TextInput::readLineOnAcrossBlocks(size_t firstControl, const Where& where) {
  const char* from = buffer_.get() + next_;
  const char* end = buffer_.get() + filled_;
  const char* p =
      buffer_.get() + nextDecisionMark(buffer_.get(), marks_.get(), firstControl, filled_);
  // A line of kLineLimit bytes or more is the gathering's to refuse.
  auto shortEnough = [&] { return static_cast<size_t>(p - from) < kLineLimit; };
  // Most lines that come here end within the bytes read (a tab came
  // first): that is tested first.
  while ((p == end || (*p == '\r' && end - p == 1)) && moreToRead_ &&
         filled_ + blockSize_ <= capacity_ && shortEnough() && appendBlock(where)) {
    end = buffer_.get() + filled_;
    p = buffer_.get() + nextDecisionMark(buffer_.get(), marks_.get(), p - buffer_.get(), filled_);
  }
  bool crEndsLine = end - p >= 2 && *p == '\r';
  if (shortEnough() && (crEndsLine || (source_.lineFeedEnds() && p != end && *p == '\n'))) {
    next_ = (p - buffer_.get()) + (crEndsLine && p[1] == '\n' ? 2 : 1);
    lineHeldLineFeed_ = false;
    return {from, static_cast<size_t>(p - from)};
  }
  return gatherLineBytewise(where, nullptr);
}

bool TextInput::appendDecoded(const Where& where) {
  size_t got = 0;
  appendDecodedBlock(got, where);
  return tookBlock(got, where);
}

// The line is gathered in place from lineStart to lineEnd; the bytes from
// next_ on are still to be looked at. A dropped NUL leaves a gap, which
// the rest of the line is moved down to close.
std::string_view TextInput::gatherLineBytewise(const Where& where, bool* tooLong) {
  size_t lineStart = next_, lineEnd = next_;
  if (!haveNextByte(lineStart, lineEnd, where)) raise(kInputPastEnd, where);
  auto overLimit = [&] {
    if (!tooLong) {
      lineWasTooLong_ = true;
      raise(kIllegalFunctionCall, where);
    }
    *tooLong = true;
  };
  bool afterLineFeed = false;  // a CR right after an LF stays in the text
  lineHeldLineFeed_ = false;
  while (haveNextByte(lineStart, lineEnd, where)) {
    const char* from = buffer_.get() + next_;
    const char* p = findDecision(from, buffer_.get() + filled_);
    if (p != from) {  // a run of bytes that needs no decision
      size_t run = p - from;
      if (lineEnd - lineStart + run >= kLineLimit) {
        overLimit();
        return {};
      }
      if (lineEnd != next_) std::memmove(buffer_.get() + lineEnd, from, run);
      lineEnd += run;
      next_ += run;
      afterLineFeed = false;
      continue;
    }
    char c = buffer_[next_++];
    if (c == '\r' && !afterLineFeed) {
      size_t length = lineEnd - lineStart;
      if (haveNextByte(lineStart, lineEnd, where) && buffer_[next_] == '\n') ++next_;
      return {buffer_.get() + lineStart, length};
    }
    // With LF line ends no LF is ever lineEnd in a line, so no CR follows one.
    if (c == '\n' && source_.lineFeedEnds())
      return {buffer_.get() + lineStart, lineEnd - lineStart};
    if (c == '\0') continue;
    if (lineEnd - lineStart + 1 >= kLineLimit) {
      overLimit();
      return {};
    }
    buffer_[lineEnd++] = c;
    afterLineFeed = c == '\n';
    lineHeldLineFeed_ = lineHeldLineFeed_ || afterLineFeed;
  }
  return {buffer_.get() + lineStart, lineEnd - lineStart};
}

bool TextInput::lookAhead(std::string_view& line, Where where) {
  source_.keepWhatIsRead();
  if (atEnd(where) || nextOffset() >= kLookAheadLimit) return false;
  bool tooLong = false;
  line = gatherLineBytewise(where, &tooLong);
  return !tooLong && !source_.keptAll();
}

void TextInput::saveKeptTexts(const char* bytes) {
  if (!keepingTexts_) return;
  auto begin = reinterpret_cast<uintptr_t>(bytes);
  for (KeptText* text : *keptTexts_) {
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
  bufferMoves_ += 2;  // the bytes are read again from the buffer's front
  source_.rewind();
  filled_ = next_ = given_ = linesRead_ = 0;
  markFrom(0);
  moreToRead_ = true;
  holding_ = false;
  decoder_.reset();  // the message is read again as it came
  endByte_ = kCtrlZ;
}

void TextInput::hold() {
  holding_ = true;
  source_.keepWhatIsRead();
}

void TextInput::stopHolding() {
  if (!holding_) return;
  holding_ = false;
  source_.stopKeeping();
}

std::string_view TextInput::readBytes(Where where) {
  if (next_ == filled_) {
    size_t got = 0;
    saveKeptTexts(buffer_.get());
    saveKeptTexts(spare_.get());
    bufferMoves_ += 2;
    source_.read(buffer_.get(), blockSize_, got, where);
    next_ = 0;
    filled_ = got;
    markFrom(0);
    given_ += got;
  }
  std::string_view bytes(buffer_.get() + next_, filled_ - next_);
  next_ = filled_;
  return bytes;
}

// The bytes read but not yet given are the first of the encoded body; for
// base64 the decoder reads on until it knows whether the body is decoded.
bool TextInput::decodeRest(BodyEncoding encoding, Where where) {
  if (encoding == BodyEncoding::none) return false;
  rawBlock_.reset(new (std::nothrow) char[std::max(rawReadSize(), kDecodedBatch)]);
  if (!rawBlock_) raise(kOutOfMemory, where);
  decoder_ = std::make_unique<BodyDecoder>(encoding, source_.lineFeedEnds());
  decodedNext_ = decodedEnd_ = 0;
  rawNext_ = rawEnd_ = 0;
  rawEnded_ = false;
  std::string_view rest(buffer_.get() + next_, filled_ - next_);
  size_t ctrlZ = rest.find(kCtrlZ);
  decodeRaw(rest.substr(0, ctrlZ), !moreToRead_ || ctrlZ != std::string_view::npos);
  // The bytes given from here on are decoded ones, counted where the
  // stored ones left off.
  given_ -= filled_ - next_;
  filled_ = next_;
  markFrom(filled_);
  moreToRead_ = true;
  endByte_ = kNoEndByte;
  while (!decoder_->decided() && !rawEnded_) {
    readRawBatch(where);
    decodeRaw({rawBlock_.get(), rawEnd_}, rawLast_);
    rawNext_ = rawEnd_;
  }
  return decoder_->decodes();
}

// The raw bytes are read in batches, rawReadSize() bytes a call, so that
// a small block costs the decoder no more than a large one: reads go on
// until kDecodedBatch bytes are read, or the data ended, or a read holds
// a Ctrl-Z, where the raw bytes end and after which nothing is read.
void TextInput::readRawBatch(const Where& where) {
  size_t size = 0;
  rawLast_ = false;
  do {
    size_t got = 0;
    source_.read(rawBlock_.get() + size, rawReadSize(), got, where);
    const void* ctrlZ = std::memchr(rawBlock_.get() + size, kCtrlZ, got);
    if (got == 0 || ctrlZ != nullptr) {
      rawLast_ = true;
      if (ctrlZ != nullptr) size = static_cast<const char*>(ctrlZ) - rawBlock_.get();
      break;
    }
    size += got;
  } while (size + blockSize_ <= kDecodedBatch);
  rawNext_ = 0;
  rawEnd_ = size;
}

// The decoder writes into decoded_ directly; it grows only when the room
// the decoder may need passes its size, which then stays.
void TextInput::decodeRaw(std::string_view raw, bool dataEnded) {
  auto decodeInto = [&](size_t room, auto decode) {
    if (decoded_.size() - decodedEnd_ < room) decoded_.resize(decodedEnd_ + room);
    decodedEnd_ = decode(decoded_.data() + decodedEnd_) - decoded_.data();
  };
  decodeInto(decoder_->room(raw.size()), [&](char* to) { return decoder_->take(raw, to); });
  if (dataEnded) {
    decodeInto(decoder_->room(0), [&](char* to) { return decoder_->end(to); });
    rawEnded_ = true;
  }
}

// A block of kDecodeInPlaceLeast bytes or more is decoded into where it
// goes, from as many raw bytes as its room allows, and then marked, which
// saves copying each decoded byte once more; a smaller one takes the bytes
// decoded from a whole batch, for which a call of the decoder a block
// would cost more, copied and marked in one pass.
void TextInput::appendDecodedBlock(size_t& got, const Where& where) {
  while (decodedNext_ == decodedEnd_ && !rawEnded_) {
    decodedNext_ = decodedEnd_ = 0;
    if (rawNext_ == rawEnd_) readRawBatch(where);
    std::string_view raw(rawBlock_.get() + rawNext_, rawEnd_ - rawNext_);
    size_t inPlace = blockSize_ >= kDecodeInPlaceLeast ? decoder_->rawFor(blockSize_) : 0;
    if (inPlace < kDecodeInPlaceLeast / 4) {
      decodeRaw(raw, rawLast_);
      rawNext_ = rawEnd_;
      continue;
    }
    raw = raw.substr(0, inPlace);
    char* to = buffer_.get() + filled_;
    got = decoder_->take(raw, to) - to;
    rawNext_ += raw.size();
    if (rawNext_ == rawEnd_ && rawLast_) decodeRaw({}, true);
    if (got != 0) {
      filled_ += got;
      markFrom(filled_ - got);  // at the end, the last word's marks made again
      return;
    }
  }
  got = std::min(blockSize_, decodedEnd_ - decodedNext_);
  if (got != 0) appendMarked(decoded_.data() + decodedNext_, got);
  decodedNext_ += got;
}

// The whole words of the buffer that the bytes fill are copied and marked
// in one pass (copyMarkingControls); the bytes before and after them are
// copied as they are, and their words marked as markFrom marks them.
void TextInput::appendMarked(const char* from, size_t size) {
  char* buffer = buffer_.get();
  size_t start = filled_, end = filled_ + size;
  size_t head = std::min(size, (64 - (start & 63)) & 63);
  size_t words = (size - head) >> 6;
  size_t tail = head + (words << 6);
  std::memcpy(buffer + start, from, head);
  copyMarkingControls(from + head, words, buffer + start + head,
                      marks_.get() + ((start + head) >> 6));
  std::memcpy(buffer + start + tail, from + tail, size - tail);
  filled_ = end;
  if (head != 0) markControls(buffer + (start & ~size_t{63}), 1, marks_.get() + (start >> 6));
  if ((end & 63) != 0) markControls(buffer + (end & ~size_t{63}), 1, marks_.get() + (end >> 6));
  marks_[end >> 6] = withEndMark(marks_[end >> 6], end);
  buffer[end] = '\0';  // as markFrom leaves it
}

void TextInput::close(Where) {
  if (!source_.isOpen()) return;
  source_.close();
  keepingTexts_ = false;
  buffer_.reset();
  spare_.reset();
  marks_.reset();
  decoder_.reset();
  rawBlock_.reset();
  unregisterOpenFile(this);
}

// The name is checked against the open file and removed only while it
// names it (safe_files.h).
void TextInput::deleteAndClose(Where where) {
  if (source_.handle() < 0) raise(kFileNotFound, where);
  int error = removeIfStillNamed(hostPath_, directory_, source_.handle());
  close(where);
  if (error) raise(error, where);
  // The removal is made durable while the output is still held. Should
  // that fail, nothing is lost: at worst the input comes back and is
  // converted once more.
  disk().syncDirectory(directory_);
}
