// The message being converted, read as lines of text in 512-byte blocks.
// A line ends at CR LF or a lone CR; a Ctrl-Z byte ends the input.
//
// A filter's message (standard input, or a file named by a host path) is
// read in larger blocks, and its first line end sets its line ends: when
// that is a lone LF, every LF without a CR before it is read as CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "dosrt/basic_error.h"
#include "textio/block_size.h"
#include "textio/block_source.h"
#include "textio/body_decoder.h"
#include "textio/kept_text.h"
#include "textio/line_scan.h"
#include "textio/open_files.h"

class TextOutput;

// A line of this many bytes or more cannot be read.
constexpr size_t kLineLimit = 32767;

// An encoded body's raw bytes are decoded in batches of about this many;
// blocks of at least kDecodeInPlaceLeast bytes are decoded into in place.
constexpr size_t kDecodedBatch = 16384;
constexpr size_t kDecodeInPlaceLeast = 4096;

// The line scan finds a line end within the bytes of the last block read
// without counting the line's length: a block must be too small to hold a
// line that is too long.
static_assert(kBlockSize < kLineLimit && kStreamBlockSize < kLineLimit);

class TextInput : public OpenFile {
 public:
  TextInput() = default;
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  ~TextInput() override;

  void open(std::string_view name, Where where = Where::current());
  // A filter's message: standard input, or the file at a host path, opened
  // as it is given; a directory fails with error 75.
  void openStandardInput(Where where = Where::current());
  void openHostFile(const std::string& path, Where where = Where::current());
  // True once a filter's message showed a lone LF as its first line end.
  bool readsLineFeedEnds() const { return source_.lineFeedEnds(); }
  // The output whose lines end as this message's do: it is told when the
  // first line end is read, before any line of the message is given out.
  void passLineEndsTo(TextOutput* output) { source_.passLineEndsTo(output); }
  // The next line without its line end; reading at the end fails. The line
  // is a view of the file's buffer: it stays valid until the buffer has
  // moved its bytes twice (see bufferMoves), which is through the next
  // readLine, takePlainLines or atEnd at least. A text that must last
  // longer is a KeptText (keepValid).
  [[gnu::always_inline]] std::string_view readLine(Where where = Where::current()) {
    if (holding_) checkHold(where);
    ++linesRead_;
    size_t at;
    std::string_view line;
    if (lineInBuffer(next_, at, line)) return line;
    return readLineAcrossBlocks(at, where);
  }
  // Takes the next line, as readLine does, when it lies whole in the
  // buffer as readLine's fast path needs, and says so; else takes nothing
  // (then atEnd and readLine). A loop that reads lines while the input has
  // not ended asks this first: a line taken is a byte that was there, so
  // it needs no atEnd.
  [[gnu::always_inline]] bool takeLineInBuffer(std::string_view& line) {
    size_t at;
    if (holding_ || !lineInBuffer(next_, at, line)) return false;
    ++linesRead_;
    return true;
  }
  // Takes the next lines that lie whole in the buffer, each as
  // takeLineInBuffer would, and hands each to take(line), which answers
  // whether to go on; the count of lines taken. The header scan's lines:
  // the cursor, the buffer, its marks and the line-end mode stay in
  // locals, and the count, the place and the LF flag are stored once at
  // the end, so that what take stores costs the loop no reload of them. No
  // block is read, so the buffer does not move and the lines stay valid
  // through the batch; each holds no control byte. The batch ends after
  // the line at which take said stop, or before the first line it cannot
  // take (then atEnd and readLine, as after takeLineInBuffer); while a
  // message is held it takes nothing.
  template <class Take>
  [[gnu::always_inline]] size_t takeLinesInBuffer(Take take) {
    if (holding_) return 0;
    const char* bytes = buffer_.get();
    const uint64_t* marks = marks_.get();
    const uint64_t* nextWords = marks + 1;
    size_t next = next_;
    const size_t filled = filled_;
    // In LF mode an LF ends a line (the byte at filled_ is a NUL, see
    // markFrom, so it needs no test of its place); else no byte matches.
    const unsigned lineFeed = source_.lineFeedEnds() ? '\n' : kNoEndByte;
    size_t lines = 0;
    for (bool goOn = true; goOn;) {
      // nextMark, from the marks of the 64 bytes from the line's start:
      // its word and the next one as one, shifted down to it (the marks
      // have a word past the last). Most header lines end there, so the
      // search that goes on word by word from the next word is the
      // unlikely branch, out of the loop's way, with its own count of the
      // mark's place (one shared count costs the loop a copy a line).
      size_t at = next;
      size_t word = at >> 6;
      uint64_t bits = static_cast<uint64_t>(
          (static_cast<unsigned __int128>(nextWords[word]) << 64 | marks[word]) >> (at & 63));
      if (__builtin_expect(bits != 0, 1)) {
        at += lowestBit(bits);
      } else {
        do {
          at = (at | 63) + 1;
          if (at >= filled) break;
          bits = marks[at >> 6];
        } while (bits == 0);
        at = bits != 0 ? at + lowestBit(bits) : filled;
      }
      // An LF in LF mode is laid out as the likely case, the filter's lines
      // going straight on (a CR LF then takes a jump). A CR LF is told by
      // its two bytes at once (the one after filled_ may be loaded, and the
      // NUL at filled_ is no LF). The line is made first and next set where
      // its end is told: then each take's last jump goes straight back to
      // the search, with no copy of the next line's start before it.
      auto isCrLf = [](const char* at) {
        uint16_t two, crLf;
        std::memcpy(&two, at, 2);
        std::memcpy(&crLf, "\r\n", 2);
        return two == crLf;
      };
      std::string_view line{bytes + next, at - next};
      if (__builtin_expect(static_cast<unsigned char>(bytes[at]) == lineFeed, 1)) {
        next = at + 1;
      } else if (isCrLf(bytes + at)) {
        next = at + 2;
      } else if (bytes[at] == '\r' && at + 1 < filled) {
        next = at + 1;
      } else {
        break;
      }
      ++lines;
      goOn = take(line);
    }
    if (lines != 0) {
      next_ = next;
      linesRead_ += lines;
      lineHeldLineFeed_ = false;
    }
    return lines;
  }
  // When the bytes read end before the next line's end is known (no
  // control byte follows its start in them, or only a CR at their end),
  // reads the next block behind them where it fits without a move, as
  // readLine would read it for that line, and says so; else, and while a
  // message is held, reads nothing. Then takeLinesInBuffer takes the line.
  [[gnu::noinline]] bool readOnInPlace(Where where = Where::current());
  // How often the buffer has moved its bytes so far. A line read while
  // this count stays the same stays valid.
  size_t bufferMoves() const { return bufferMoves_; }
  // Keeps the views of these texts valid across the reads that follow,
  // until stopKeeping or close: before the buffer's bytes that one of them
  // views are overwritten, they are copied into its store and it views
  // them there. Up to seven texts; the places left are null. The list is
  // the caller's, and must stay until then: most callers keep the same
  // texts for every message, and need not give them anew.
  using KeptTexts = std::array<KeptText*, 7>;
  void keepValid(const KeptTexts& texts) {
    keptTexts_ = &texts;
    keepingTexts_ = true;
  }
  void keepValid(const KeptTexts&& texts) = delete;
  void stopKeeping() { keepingTexts_ = false; }
  // Whether the last line readLine gave holds an LF (then a CR may follow
  // it); most lines hold neither.
  bool lastLineHeldLineFeed() const { return lineHeldLineFeed_; }
  // Takes the next line, as readLine does, when it is empty and its line
  // end lies whole in the buffer, and says so; else, and while a message is
  // held (readLine checks the hold), takes nothing. The line after most
  // separators is empty: this tells it without a search.
  bool takeEmptyLine() {
    if (holding_) return false;
    const char* bytes = buffer_.get();
    size_t next;
    if (next_ + 1 < filled_ && bytes[next_] == '\r') {
      next = next_ + (bytes[next_ + 1] == '\n' ? 2 : 1);
    } else if (next_ < filled_ && bytes[next_] == '\n' && source_.lineFeedEnds()) {
      next = next_ + 1;
    } else {
      return false;
    }
    ++linesRead_;
    next_ = next;
    lineHeldLineFeed_ = false;
    return true;
  }
  // The bytes read that no line has given yet, as they stand, from the next
  // line's start to the end of the bytes read; none while a message is held
  // (readLine checks the hold). A Ctrl-Z among them ends the input there,
  // and a NUL is no byte of its line. With takeLinesAhead, a caller that
  // knows the lines it looks for by their bytes takes them without a
  // search for their ends. The byte at their end is a NUL, and up to
  // kAheadPadding bytes past it may be loaded, whatever their values.
  static constexpr size_t kAheadPadding = 128;
  std::string_view bytesAhead() const {
    if (holding_) return {};
    return {buffer_.get() + next_, filled_ - next_};
  }
  // Takes the first size bytes ahead as count lines read: they must be
  // whole lines that hold no CR, LF, NUL or Ctrl-Z but their ends, each
  // ending in CR LF, or in LF when readsLineFeedEnds.
  void takeLinesAhead(size_t size, size_t count) {
    next_ += size;
    linesRead_ += count;
    lineHeldLineFeed_ = false;
  }
  // Reads and drops lines up to and with the next empty one, or to the end,
  // each line counted as read: the skip after a rule line.
  inline void skipToEmptyLine(Where where = Where::current());
  // The plain lines that readLine would give next, with their line ends
  // (CR LF, or LF when readsLineFeedEnds), as one view of the buffer (see
  // plainRunMarked); consumed as if read. It reads on past a block's end
  // while the buffer has room. Empty when the next line is not plain; then
  // readLine takes it. Inline, as is the run's scan, so that a run within
  // the bytes read costs its caller no call: what takes one (a block read)
  // is out of line.
  [[gnu::always_inline]] std::string_view takePlainLines(Where where = Where::current()) {
    // A held message's lines are read one by one, each looked at for where
    // it begins.
    if (holding_ || (next_ == filled_ && !readBlockForRun(where))) return {};
    size_t runStart = next_;
    RunEnds ends = source_.lineFeedEnds() ? RunEnds::lineFeed : RunEnds::crLf;
    PlainRun run = plainRunMarked(buffer_.get(), marks_.get(), next_, filled_, ends, linesRead_);
    next_ += run.length;
    if (run.bytesEnded) readRunOn(ends, where);
    return {buffer_.get() + runStart, next_ - runStart};
  }
  bool atEnd(Where where = Where::current()) {
    size_t noLine = next_;
    return !haveNextByte(noLine, noLine, where);
  }
  void close(Where where = Where::current());
  // Reads the rest of the message, from the next byte on, decoded from this
  // transfer encoding: the lines given from here on are those of the
  // decoded text (a decoded Ctrl-Z is an ordinary byte; a Ctrl-Z of the
  // message as stored still ends it), while the reads of the message stay
  // as they were. False when nothing is decoded: for no encoding, and for
  // a base64 body whose first line that is not empty is no base64, which
  // is read as stored.
  bool decodeRest(BodyEncoding encoding, Where where = Where::current());
  // Deletes the file by the name it was opened under, then closes it. The
  // file is still open and locked, and is deleted only while that name
  // still names it: a file put in its place meanwhile stays (error 53).
  // The removal is made durable before this returns.
  void deleteAndClose(Where where = Where::current());

  // A look at the head of the input before the conversion reads it: the
  // next line as readLine gives it, but false instead of a failure at the
  // end of the input or at a line too long to read, and false for a line
  // that begins past the first kLookAheadLimit bytes of the message (one
  // that begins before is read to its end, within the line limit; at most
  // kKeptLimit bytes are read). Every byte read from the start is kept,
  // and rewind goes back to the first of them, so the conversion then
  // reads the same lines again.
  bool lookAhead(std::string_view& line, Where where = Where::current());
  void rewind();
  // The bytes from the current place on, as they are, in pieces: no line
  // rule, and on past a Ctrl-Z. Empty at the end of the data.
  std::string_view readBytes(Where where = Where::current());

  // A filter's message held, from the start of its reading (after a rewind
  // or before the first line): every byte read is kept as it came, and no
  // line that begins past its first kLookAheadLimit bytes is given, nor a
  // byte past kKeptLimit read: reading one fails with kHoldLimitPassed.
  // Until stopHolding.
  void hold();
  void stopHolding();
  bool holding() const { return holding_; }
  // The message as it came, from its first byte, after a hold: the bytes
  // kept, then the rest of the file or stream, in pieces of at most size
  // bytes into to; got is 0 at the end. An error number instead of a
  // failure, for a run that ends in its failure handling.
  int readAsItCame(char* to, size_t size, size_t& got) {
    return source_.readAsItCame(to, size, got);
  }

  // What a failure of the run may tell of the message: the lines given so
  // far (each line of a run of plain lines counted, and counted anew after
  // a rewind), whether the last read failed at a line too long to read,
  // and whether the message had any byte at all.
  size_t linesRead() const { return linesRead_; }
  bool lineWasTooLong() const { return lineWasTooLong_; }
  bool hadAnyByte() const { return source_.gaveAnyByte(); }

  const std::string& resolvedName() const override { return name_; }
  const FileInfo& identity() const override { return identity_; }

 private:
  // Makes the next byte available; false at the end of the data. The bytes
  // from lineStart to lineEnd are the line gathered so far: reading a block
  // may move them, and lineStart and lineEnd follow.
  bool haveNextByte(size_t& lineStart, size_t& lineEnd, const Where& where) {
    if (next_ < filled_ && static_cast<unsigned char>(buffer_[next_]) != endByte_) return true;
    return moreToRead_ && readNextBlock(lineStart, lineEnd, where);
  }
  // Once every byte read has been looked at, reads the next block; when
  // the buffer has no room for it, the line gathered so far moves first
  // (see buffer_). False at the end of the data or at a Ctrl-Z.
  bool readNextBlock(size_t& lineStart, size_t& lineEnd, const Where& where);
  // skipToEmptyLine's lines that the marks alone do not end, read.
  [[gnu::noinline]] void skipByReads(Where where);
  // takePlainLines' reads: a block when every byte read is taken (false at
  // the end of the data), and the blocks that its run goes on into.
  [[gnu::noinline]] bool readBlockForRun(Where where);
  [[gnu::noinline]] void readRunOn(RunEnds ends, Where where);
  template <RunEnds ends>
  [[gnu::always_inline]] inline void readRunOnAs(const Where& where);
  // readLine's fast path. Most lines lie whole in the buffer, hold no
  // control byte and end at CR LF (or LF): no byte is moved, and the first
  // control byte marked is the line end. Any other control byte first (a
  // tab) is for readLineAcrossBlocks, which looks past it: false, with at
  // that byte. The byte at filled_, which may be loaded, counts for
  // nothing. No control byte of the line stands before from.
  [[gnu::always_inline]] bool lineInBuffer(size_t from, size_t& at, std::string_view& line) {
    const char* bytes = buffer_.get();
    at = nextMark(marks_.get(), from);
    line = {bytes + next_, at - next_};
    char end = bytes[at];
    if (end == '\r' && at + 1 < filled_) {
      next_ = at + (bytes[at + 1] == '\n' ? 2 : 1);
    } else if (end == '\n' && at < filled_ && source_.lineFeedEnds()) {
      next_ = at + 1;
    } else {
      return false;
    }
    lineHeldLineFeed_ = false;
    return true;
  }
  // The next line when the bytes read so far do not end it as readLine's
  // fast path needs; no control byte stands before firstControl, the first
  // byte of the line that may end it.
  std::string_view readLineAcrossBlocks(size_t firstControl, const Where& where);
  // Its lines that the next block does not end, out of line so that the
  // common one costs fewer saved registers.
  [[gnu::noinline]] std::string_view readLineOnAcrossBlocks(size_t firstControl,
                                                            const Where& where);
  // Reads the next block behind the bytes read, for which the buffer has
  // room; false at the end of the data. Inline in the reads that take it,
  // as is its read of a block that is not decoded (appendPlainBlock): a
  // decoded block's read is a call.
  [[gnu::always_inline]] inline bool appendBlock(const Where& where);
  [[gnu::always_inline]] inline bool appendPlainBlock(const Where& where);
  // The next block of a decoded text, got bytes of it, behind the bytes
  // read and marked: the decoder reads the source's blocks as it needs
  // them.
  void appendDecodedBlock(size_t& got, const Where& where);
  // appendBlock's read of a decoded block: out of line, as its count, a
  // local whose address is taken, would cost each plain block's read the
  // stack guard of a hardened build.
  [[gnu::noinline]] bool appendDecoded(const Where& where);
  // The end of a block's read that gave got bytes: false at the end of the
  // data.
  bool tookBlock(size_t got, const Where& where) {
    if (got == 0) {
      if (holding_ && source_.keptAll()) raise(kHoldLimitPassed, where);
      moreToRead_ = false;
      return false;
    }
    given_ += got;
    return true;
  }
  // Copies the bytes behind the bytes read and marks them.
  void appendMarked(const char* from, size_t size);
  // Hands the decoder raw bytes, which dataEnded ends, for decoded_; reads
  // the next batch of them into rawBlock_.
  void decodeRaw(std::string_view raw, bool dataEnded);
  void readRawBatch(const Where& where);
  // The size of a raw read of an encoded body: a block, or on a stream
  // four of them, since an encoded body is larger than its text and the
  // filter's decoded form took 13% less time so (bench/NOTES.md).
  size_t rawReadSize() const {
    return blockSize_ == kStreamBlockSize ? 4 * kStreamBlockSize : blockSize_;
  }
  // The next line, byte by byte. tooLong, when given, is set for a line
  // too long to read instead of failing; the line is then empty.
  std::string_view gatherLineBytewise(const Where& where, bool* tooLong);
  void startReading(size_t blockSize, bool filterMessage, const Where& where);
  // Marks the control bytes from the word of byte from on (see marks_);
  // inline, as each block read takes it.
  [[gnu::always_inline]] inline void markFrom(size_t from);
  // Moves the kept texts that view the buffer at bytes into their stores,
  // before its bytes are overwritten.
  void saveKeptTexts(const char* bytes);
  // Where the next byte stands in the bytes given since the reading began:
  // the bytes from next_ on are those last given, unread.
  size_t nextOffset() const { return given_ - (filled_ - next_); }
  // A held message's next line must begin within the first
  // kLookAheadLimit bytes.
  void checkHold(const Where& where) {
    if (nextOffset() >= kLookAheadLimit) raise(kHoldLimitPassed, where);
  }

  BlockSource source_;
  // Blocks are read one after another into a buffer that holds the longest
  // line twice over, so a line always lies in one piece in it and moving
  // the rest of a line is rare. The rest of a line moves to the front of
  // the spare buffer (within a word of marks of it, see readNextBlock),
  // which then takes the buffer's place: the lines read before the move
  // stay valid in the old one until the next move.
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<char[]> spare_;
  // The control bytes of the buffer, a bit a byte (nextMark), marked as
  // the bytes come, 64 at a time, for the bytes from next_ to filled_, and
  // the NUL at filled_ marked as the end (nextMark); none past it. readLine
  // finds a line's end by them, and takePlainLines a run's lines, a line
  // end at a time.
  std::unique_ptr<uint64_t[]> marks_;
  size_t bufferMoves_ = 0;
  const KeptTexts* keptTexts_ = nullptr;
  bool keepingTexts_ = false;
  bool lineHeldLineFeed_ = false;  // the last line given holds an LF
  size_t blockSize_ = kBlockSize;
  size_t capacity_ = 0;      // the buffer's size
  size_t filled_ = 0;        // bytes in the buffer
  size_t next_ = 0;          // the next byte to look at
  bool moreToRead_ = false;  // false once the data ended or a Ctrl-Z is next
  size_t given_ = 0;         // bytes the source gave since the reading began
  bool holding_ = false;
  size_t linesRead_ = 0;
  bool lineWasTooLong_ = false;
  // A decoded body: its decoder, what it gave that is not yet read (from
  // decodedNext_ to decodedEnd_ of decoded_), the block its raw bytes are
  // read into, with those not yet decoded (from rawNext_ to rawEnd_) and
  // whether they are the last, and whether the decoder has had them all.
  // A Ctrl-Z of decoded text does not end it.
  std::unique_ptr<BodyDecoder> decoder_;
  std::string decoded_;
  size_t decodedNext_ = 0;
  size_t decodedEnd_ = 0;
  std::unique_ptr<char[]> rawBlock_;
  size_t rawNext_ = 0;
  size_t rawEnd_ = 0;
  bool rawLast_ = false;
  bool rawEnded_ = false;
  // The byte that ends the data: kCtrlZ, or kNoEndByte, which no byte is,
  // while a decoded body is read.
  static constexpr unsigned kNoEndByte = 256;
  unsigned endByte_ = kCtrlZ;
  std::string name_;
  std::string hostPath_;   // the entry opened, a link as itself
  std::string directory_;  // the host directory that holds it
  FileInfo identity_;
};

inline void TextInput::skipToEmptyLine(Where where) {
  // Most skipped lines lie whole in the buffer and hold no control byte
  // but their line end (LF, or CR LF), so the marks find each end in turn,
  // and the first end at a line's start is the empty line. Any other line,
  // and every line of a held message, goes through the reads as it is.
  if (!holding_) {
    const char* bytes = buffer_.get();
    bool lineFeed = source_.lineFeedEnds();
    size_t start = next_, lines = 0;
    bool emptyTaken = false;
    while (!emptyTaken) {
      size_t at = nextMark(marks_.get(), start);
      size_t after;
      if (lineFeed && at < filled_ && bytes[at] == '\n') {
        after = at + 1;
      } else if (at + 1 < filled_ && bytes[at] == '\r' && bytes[at + 1] == '\n') {
        after = at + 2;
      } else {
        break;
      }
      ++lines;
      emptyTaken = at == start;
      start = after;
    }
    if (lines != 0) {
      linesRead_ += lines;
      next_ = start;
      lineHeldLineFeed_ = false;
    }
    if (emptyTaken) return;
  }
  skipByReads(where);
}
