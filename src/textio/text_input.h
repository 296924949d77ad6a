// The message being converted, read as lines of text in 512-byte blocks.
// A line ends at CR LF or a lone CR; a Ctrl-Z byte ends the input.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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
  // The next line without its line end; reading at the end fails.
  std::string readLine(Where where = Where::current());
  // The same into a string the caller keeps, so its storage is reused.
  void readLine(std::string& line, Where where = Where::current());
  bool atEnd(Where where = Where::current()) { return !haveByte(where); }
  void close(Where where = Where::current()) { closeFile(where); }

  const std::string& resolvedName() const override { return name_; }
  const FileInfo& identity() const override { return identity_; }
  void closeFile(const Where& where) override;

 private:
  // Makes the next byte available; false at the end of the data.
  bool haveByte(const Where& where) {
    if (position_ < count_ && buffer_[position_] != kCtrlZ) return true;
    return moreData_ && refill(where);
  }
  bool refill(const Where& where);

  int handle_ = -1;
  std::unique_ptr<char[]> buffer_;
  size_t count_ = 0;
  size_t position_ = 0;
  bool moreData_ = false;
  std::string name_;
  FileInfo identity_;
};
