// Where a TextInput's blocks come from: the file of a DOS name, read as its
// bytes come; or a filter's message, from standard input or a host file,
// whose first line end is noted for the line reader and for the output,
// and whose head a look ahead keeps, to give it again after a rewind.
#pragma once

#include <cstddef>
#include <string>

#include "dosrt/basic_error.h"
#include "textio/disk.h"

class TextOutput;

// The byte that ends the input; nothing after it is ever read.
constexpr char kCtrlZ = 26;

// A look ahead at a filter's message, and a filter's hold of it, take the
// lines that begin within this many bytes of the message's first: the
// first MiB.
constexpr size_t kLookAheadLimit = size_t{1} << 20;

// The bytes a source keeps at most, from the message's first: the first MiB
// and room for a line begun in it to be read to its end, a decoded body's
// bytes standing for more of the message's.
constexpr size_t kKeptLimit = kLookAheadLimit + (size_t{1} << 19);

class BlockSource {
 public:
  // Starts anew, with nothing open yet: a DOS file's source, or a filter
  // message's.
  void start(bool filterMessage);
  // What it reads: the file open on handle, or standard input.
  void readFile(Disk& disk, int handle) {
    disk_ = &disk;
    handle_ = handle;
  }
  void readStandardInput() { fromStandardInput_ = true; }
  bool isOpen() const { return handle_ >= 0 || fromStandardInput_; }
  int handle() const { return handle_; }
  // Closes the file; standard input stays open for whoever comes after.
  void close();

  // The next block, at most size bytes into to; gives how many, 0 at the
  // end. A DOS file's bytes are read as they come; a filter message's by
  // readFilterBlock. The count comes back through a member, so that the
  // caller's frame has no local whose address is taken (which a hardened
  // build guards on every call).
  size_t read(char* to, size_t size, const Where& where) {
    if (!filterMessage_) {
      got_ = 0;
      if (int error = disk_->read(handle_, to, size, got_)) raise(error, where);
      return got_;
    }
    readFilterBlock(to, size, got_, where);
    return got_;
  }
  void read(char* to, size_t size, size_t& got, const Where& where) { got = read(to, size, where); }

  // True once a filter's message showed a lone LF as its first line end.
  bool lineFeedEnds() const { return lineFeedEnds_; }
  // The output whose lines end as the message's do: it is told when the
  // first line end is read.
  void passLineEndsTo(TextOutput* output);

  // From keepWhatIsRead on, every byte read is kept, until kKeptLimit
  // bytes are (keptAll: the reads then give nothing); rewind then gives the
  // kept bytes again from the first, before any new one, and keeping stops
  // until keepWhatIsRead, which also keeps what is given again.
  void keepWhatIsRead() {
    // Room for all it may keep, taken at once: the bytes are copied once,
    // never again as the store grows, and only the room used takes memory.
    kept_.reserve(kKeptLimit);
    keeping_ = true;
  }
  void stopKeeping();
  bool keptAll() const { return keptAll_; }
  void rewind() {
    keeping_ = keptAll_ = false;
    replayed_ = 0;
  }
  // Whether the file or stream gave a byte at all.
  bool gaveAnyByte() const { return gaveAnyByte_; }

  // The message as it came, from its first byte: after a rewind, what was
  // kept, then the rest of the file or stream, as read does but without
  // the line ends noted; an error number instead of a failure, for a run
  // that ends in its failure handling.
  int readAsItCame(char* to, size_t size, size_t& got);

 private:
  // What a look ahead kept, once it is rewound, then the file's or the
  // stream's own bytes, noting the line ends and keeping the bytes while a
  // look ahead runs.
  void readFilterBlock(char* to, size_t size, size_t& got, const Where& where) {
    if (int error = readAsItCame(to, size, got)) raise(error, where);
    if (detectLineEnds_) noteLineEnds(to, got);
  }
  // The first CR, LF or Ctrl-Z decides: only a lone LF gives LF line ends.
  void noteLineEnds(const char* bytes, size_t size);

  int handle_ = -1;
  size_t got_ = 0;              // what the last read gave
  Disk* disk_ = nullptr;        // the disk the file is open on, for its reads
  bool filterMessage_ = false;  // standard input or a host path, not a DOS name
  bool fromStandardInput_ = false;
  bool sourceEnded_ = false;  // the file or stream gave no more bytes
  bool gaveAnyByte_ = false;
  // What a look ahead read, for the reading after rewind.
  bool keeping_ = false;
  bool keptAll_ = false;  // kKeptLimit bytes are kept: the reads give no more
  std::string kept_;
  size_t replayed_ = 0;
  bool detectLineEnds_ = false;  // a filter's message before its first line end
  bool lineFeedEnds_ = false;
  TextOutput* lineEndFollower_ = nullptr;
};
