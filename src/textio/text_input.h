// The message being converted, read as lines of text in 512-byte blocks.
// A line ends at CR LF or a lone CR; a Ctrl-Z byte ends the input.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "textio/basic_error.h"
#include "textio/block_size.h"
#include "textio/open_files.h"

// The byte that ends the input; nothing after it is ever read.
constexpr char kCtrlZ = 26;

// A line of this many bytes or more cannot be read.
constexpr size_t kLineLimit = 32767;

class TextInput : public OpenFile {
 public:
  TextInput() = default;
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  ~TextInput() override;

  void open(std::string_view name, Where where = Where::current());
  // The next line without its line end; reading at the end fails. The line
  // is a view of the file's buffer: it stays valid up to the next readLine
  // or atEnd, so a line that must outlive them is copied first.
  std::string_view readLine(Where where = Where::current());
  bool atEnd(Where where = Where::current()) {
    size_t none = position_;
    return !haveByte(none, none, where);
  }
  void close(Where where = Where::current());
  // Deletes the file by the name it was opened under, then closes it. The
  // file is still open and locked, and is deleted only while that name
  // still names it: a file put in its place meanwhile stays (error 53).
  void deleteAndClose(Where where = Where::current());

  const std::string& resolvedName() const override { return name_; }
  const FileInfo& identity() const override { return identity_; }

 private:
  // Makes the next byte available; false at the end of the data. The bytes
  // from start to kept are the line gathered so far: reading a block may
  // move them, and start and kept follow.
  bool haveByte(size_t& start, size_t& kept, const Where& where) {
    if (position_ < count_ && buffer_[position_] != kCtrlZ) return true;
    return moreData_ && refill(start, kept, where);
  }
  bool refill(size_t& start, size_t& kept, const Where& where);
  std::string_view gatherLine(const Where& where);

  int handle_ = -1;
  // Blocks are read one after another into a buffer that holds the longest
  // line twice over, so a line always lies in one piece in it and moving the
  // rest of a line to the front is rare.
  std::unique_ptr<char[]> buffer_;
  size_t count_ = 0;     // bytes in the buffer
  size_t position_ = 0;  // the next byte to look at
  bool moreData_ = false;
  std::string name_;
  std::string hostPath_;  // the entry opened, a link as itself
  FileInfo identity_;
};
