// The converted message, written as lines of text in 512-byte blocks.
// Opening replaces what the name holds with a new file of the run's own,
// locked while it is written; nothing is ever written through a link or
// into a file that was there before. A filter writes to standard output
// instead, in larger blocks.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "dosrt/basic_error.h"
#include "textio/block_size.h"
#include "textio/open_files.h"

class TextOutput : public OpenFile {
 public:
  TextOutput() = default;
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;
  ~TextOutput() override;

  // A new file gets the permission bits of like, the input, and the
  // owner's right to write it (so that the next run may replace it), less
  // what the host's defaults take away (the umask); and like's group where
  // the host has groups, or else no permission bits for its group.
  void open(std::string_view name, const FileInfo& like, Where where = Where::current());
  void open(std::string_view name, Where where = Where::current()) {
    open(name, FileInfo(), where);
  }
  void openStandardOutput(Where where = Where::current());
  // For a message read with LF line ends: every line then ends in LF
  // alone. Such a message gives lines that hold neither CR nor LF, so every
  // CR LF of the output is a line end, and every one becomes LF.
  void endLinesWithLineFeed(bool lineFeed) { lineFeedOnly_ = lineFeed; }
  bool endsLinesWithLineFeed() const { return lineFeedOnly_; }
  // A file's full blocks go kFileBlocksAtOnce at a time, one write each, so
  // that one call of writeFullBlocks serves many of its 512-byte blocks;
  // standard output's go one at a time, so that what a filter holds back
  // counts a block as soon as it is full.
  static constexpr size_t kFileBlocksAtOnce = 32;
  // The buffer always holds kRoom bytes of room past the bytes not yet
  // written. A write of pieces that together are at most kRoom bytes needs
  // one room check for them all: beginPieces gives the place for them, put
  // and putLineEnd copy one and return the place after it, endPieces takes
  // the bytes up to the place it is given and writes out the blocks they
  // filled. A full block waits for the next byte.
  static constexpr size_t kRoom = 4096;
  char* beginPieces() { return end_; }
  static char* put(char* to, std::string_view piece) {
    if (!piece.empty()) std::memcpy(to, piece.data(), piece.size());
    return to + piece.size();
  }
  // The same as put for a piece that is mostly short, such as a value of a
  // header block: a piece of 8 to kMost bytes (32 or 64) is copied as one
  // or two words from each end, which overlap in its middle, and one of 33
  // to 64 bytes as its first 32 bytes and its last 32 so; none takes a
  // call; any other as put copies it. Inline wherever it stands: the
  // compiler would call it from the block writer, and an array of four
  // words would take the stack and its guard.
  template <size_t kMost = 32>
  [[gnu::always_inline]] static char* putShort(char* to, std::string_view piece) {
    return putShortAt<kMost>(piece, to);
  }
  // putShort's copy made at to and again at again, from the same loads: for
  // a value that the same pieces hold twice, whose second copy, were it
  // read from the first, would wait for the first's stores to land.
  template <size_t kMost = 32>
  [[gnu::always_inline]] static char* putShortTwice(char* to, char* again, std::string_view piece) {
    return putShortAt<kMost>(piece, to, again);
  }
  // A copy of all N bytes, of which the first size count: for a text made
  // once in room of N bytes, a copy of known size, which needs no call. The
  // rest lands in the room past the pieces, and the next piece covers it, so
  // the pieces' room check counts N bytes for it.
  template <size_t N>
  static char* putWhole(char* to, const std::array<char, N>& bytes, size_t size) {
    std::memcpy(to, bytes.data(), N);
    return to + size;
  }
  // A copy of size bytes, at most N (32 or 64), that the pieces hold
  // already at from, before to: the copy takes N bytes, all read before any
  // is written, and needs no call. What it takes past the piece lands in
  // the room past the pieces, where the next piece covers it, so the
  // pieces' room check counts N bytes for it. The bytes go by 16 in words
  // of their own: GCC keeps a copy through one array of N bytes on the
  // stack as well.
  template <size_t N>
  static char* putAgain(char* to, const char* from, size_t size) {
    static_assert(N == 32 || N == 64);
    uint64_t a[2], b[2], c[2], d[2];
    std::memcpy(a, from, 16);
    std::memcpy(b, from + 16, 16);
    if constexpr (N == 64) {
      std::memcpy(c, from + 32, 16);
      std::memcpy(d, from + 48, 16);
    }
    std::memcpy(to, a, 16);
    std::memcpy(to + 16, b, 16);
    if constexpr (N == 64) {
      std::memcpy(to + 32, c, 16);
      std::memcpy(to + 48, d, 16);
    }
    return to + size;
  }
  char* putLineEnd(char* to) const { return putLineEnd(to, lineFeedOnly_); }
  // The same with the line end given: a writer of many pieces takes it
  // once, since a store through to may change any byte, and the member
  // would be read again after each.
  static char* putLineEnd(char* to, bool lineFeedOnly) {
    if (!lineFeedOnly) *to++ = '\r';
    *to++ = '\n';
    return to;
  }
  void endPieces(char* to, Where where = Where::current()) {
    end_ = to;
    if (to > writeAt_) writeFullBlocks(blockSize_, where);
  }
  // The writes below are such a write when they fit kRoom, and go in
  // block-sized pieces when they do not.
  void writeText(std::string_view text, Where where = Where::current()) {
    if (text.size() <= kRoom) return endPieces(put(beginPieces(), text), where);
    append(text.data(), text.size(), where);
  }
  // The text, then CR LF. Lines are never broken, however long.
  void writeLine(std::string_view text, Where where = Where::current()) {
    if (text.size() + 2 <= kRoom) return endPieces(putLineEnd(put(beginPieces(), text)), where);
    append(text.data(), text.size(), where);
    appendLineEnd(where);
  }
  // Key and value as one line, as writeText(key) and writeLine(value).
  void writeLine(std::string_view key, std::string_view value, Where where = Where::current()) {
    if (key.size() + value.size() + 2 <= kRoom) {
      return endPieces(putLineEnd(put(put(beginPieces(), key), value)), where);
    }
    append(key.data(), key.size(), where);
    append(value.data(), value.size(), where);
    appendLineEnd(where);
  }
  // The parts one after another as one line, as writeText of each but the
  // last and writeLine of the last: no string is made of them, so together
  // they may be longer than a string can be.
  void writeLine(std::initializer_list<std::string_view> parts, Where where = Where::current());
  // Writes out what is buffered and makes it durable; the name must still
  // name the file (else error 70). The file stays open and locked, so that
  // no other run that honours the lock takes the name, until close.
  void complete(Where where = Where::current());
  // Fails with error 70 unless the name still names the file, whole: what
  // the run wrote and nothing else.
  void checkStillNamed(Where where = Where::current());
  // Completes the file unless that was done, then closes it.
  void close(Where where = Where::current());
  // Standard output only: drops what is buffered and not yet written, and
  // closes. A filter whose run failed writes no more of its message.
  void abandon();
  // Standard output only: from holdBack on, what would go out is held
  // back, at most kHeldOutputLimit bytes (one more fails with
  // kHoldLimitPassed), until stopHolding writes it out; abandon drops it,
  // and close writes it out.
  void holdBack() {
    held_.reserve(kHeldOutputLimit);  // as BlockSource::keepWhatIsRead takes its room
    holding_ = true;
  }
  void stopHolding(Where where = Where::current());
  bool holding() const { return holding_; }

  const std::string& resolvedName() const override { return name_; }
  const FileInfo& identity() const override { return identity_; }

 private:
  // The place by value, as writeFullBlocks takes it: the inline writes
  // call append only for a text longer than kRoom.
  void append(const char* bytes, size_t size, Where where);
  void appendLineEnd(Where where) {
    if (lineFeedOnly_) {
      append("\n", 1, where);
    } else {
      append("\r\n", 2, where);
    }
  }
  // putShort's copy of piece to each place of to (one or two).
  template <size_t kMost, typename... To>
  [[gnu::always_inline]] static char* putShortAt(std::string_view piece, char* to, To... more) {
    const char* from = piece.data();
    size_t size = piece.size();
    if (size < 8 || size > kMost) {
      (put(more, piece), ...);
      return put(to, piece);
    }
    if (size <= 16) {
      copyEnds<1>(from, size, to, more...);
    } else if (kMost <= 32 || size <= 32) {
      copyEnds<2>(from, size, to, more...);
    } else {
      copyEnds<2>(from, 32, to, more...);
      copyEnds<2>(from + size - 32, 32, to + size - 32, (more + size - 32)...);
    }
    return to + size;
  }
  // The first and the last Words words of size bytes, 8 Words <= size <=
  // 16 Words, all loaded before any is stored, stored at each place of to.
  template <size_t Words, typename... To>
  static void copyEnds(const char* from, size_t size, To... to) {
    uint64_t first[Words];
    uint64_t last[Words];
    std::memcpy(first, from, 8 * Words);
    std::memcpy(last, from + size - 8 * Words, 8 * Words);
    ((std::memcpy(to, first, 8 * Words), std::memcpy(to + size - 8 * Words, last, 8 * Words)), ...);
  }
  void allocate(size_t blockSize, size_t blocksAtOnce, const Where& where);
  void writeOut(const Where& where);
  // The place by value: by reference, every inline endPieces stored it in
  // its caller's frame, whether the call came or not.
  void writeFullBlocks(size_t keep, Where where);
  void writeBytes(const char* bytes, size_t size, const Where& where);
  void countFileBytes(size_t size);
  void writeStandardOutput(const char* bytes, size_t size, const Where& where);
  void release();
  // A failed write closes the file; what was not written is lost.
  [[noreturn]] void fail(int error, const Where& where);

  int handle_ = -1;
  Disk* disk_ = nullptr;  // the disk the file is open on, for its writes
  bool toStandardOutput_ = false;
  bool lineFeedOnly_ = false;
  bool holding_ = false;
  std::string held_;  // what standard output did not get yet
  // Blocks are written from where the last one ended, and the bytes not yet
  // written move to the front only once that is kMovesAfter blocks in:
  // the buffer holds those blocks, the blocks that go at once and kRoom
  // bytes.
  static constexpr size_t kMovesAfter = 8;
  std::unique_ptr<char[]> buffer_;
  size_t blockSize_ = kBlockSize;
  size_t writeAfter_ = kBlockSize;  // the bytes not yet written past which full blocks go
  size_t written_ = 0;              // where the bytes not yet written begin
  // Where they end: at most writeAfter_ past written_ between the writes. A
  // place, not a count, so that the pieces' writes take it as it stands.
  char* end_ = nullptr;
  // The place written_ + writeAfter_, made after each write of full blocks,
  // so that endPieces, which runs after nearly every write, tests one
  // member.
  char* writeAt_ = nullptr;
  size_t notStarted_ = 0;  // bytes written to the file since write-back was last started
  uint64_t fileSize_ = 0;  // bytes written to the file
  bool completed_ = false;
  std::string name_;
  std::string hostPath_;
  std::string directory_;
  FileInfo identity_;
};
