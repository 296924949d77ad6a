#include "textio/text_input.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "textio/dos_names.h"
#include "textio/host_names.h"

namespace {

constexpr char kCtrlZ = 26;

bool needsDecision(char c) { return c == '\r' || c == '\n' || c == '\0' || c == kCtrlZ; }

// The first byte from p on that is CR, LF, NUL or Ctrl-Z, else end. Eight
// bytes are tested at a time: a lane that equals one of the four becomes zero
// after the exclusive or, and a zero lane shows in its high bit.
const char* findDecision(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  auto hasZeroLane = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (hasZeroLane(word) | hasZeroLane(word ^ (kOnes * '\r')) |
        hasZeroLane(word ^ (kOnes * '\n')) | hasZeroLane(word ^ (kOnes * kCtrlZ)))
      break;
    p += 8;
  }
  while (p != end && !needsDecision(*p)) ++p;
  return p;
}

}  // namespace

TextInput::~TextInput() {
  // A failure unwinds past the run's files: they are closed on the way, their
  // buffered bytes written out first.
  try {
    closeFile(Where::current());
  } catch (const BasicError&) {
  }
}

void TextInput::open(std::string_view name, Where where) {
  ResolvedName resolved = resolveName(name, NameUse::open, where);
  HostName host;
  if (int error = findHostName(resolved, host)) raise(error, where);
  if (!host.exists) raise(kFileNotFound, where);
  buffer_.reset(new (std::nothrow) char[kBlockSize]);
  if (!buffer_) raise(kOutOfMemory, where);
  int handle;
  if (int error = disk().openRead(host.path, handle)) raise(error, where);
  FileInfo info;
  int error = disk().handleInfo(handle, info);
  if (error == 0 && info.isDirectory) error = kPathFileAccessError;
  if (error) {
    disk().close(handle);
    raise(error, where);
  }
  handle_ = handle;
  identity_ = info;
  name_ = resolved.full();
  count_ = position_ = 0;
  moreData_ = true;
  registerOpenFile(this);
}

bool TextInput::haveByte(const Where& where) {
  if (!moreData_) return false;
  if (position_ == count_) {
    size_t got = 0;
    if (int error = disk().read(handle_, buffer_.get(), kBlockSize, got)) raise(error, where);
    count_ = got;
    position_ = 0;
    if (got == 0) {
      moreData_ = false;
      return false;
    }
  }
  if (buffer_[position_] == kCtrlZ) {  // stays unread: nothing after it is ever read
    moreData_ = false;
    return false;
  }
  return true;
}

std::string TextInput::readLine(Where where) {
  std::string line;
  readLine(line, where);
  return line;
}

void TextInput::readLine(std::string& line, Where where) {
  if (!haveByte(where)) raise(kInputPastEnd, where);
  line.clear();
  bool afterLineFeed = false;  // a CR right after an LF stays in the text
  while (haveByte(where)) {
    // Copy the run of bytes that needs no decision in one step.
    const char* start = buffer_.get() + position_;
    const char* end = buffer_.get() + count_;
    const char* p = findDecision(start, end);
    if (p != start) {
      if (line.size() + (p - start) >= kLineLimit) raise(kIllegalFunctionCall, where);
      line.append(start, p);
      afterLineFeed = false;
      position_ += p - start;
      continue;
    }
    char c = buffer_[position_++];
    if (c == '\r' && !afterLineFeed) {
      if (haveByte(where) && buffer_[position_] == '\n') ++position_;
      return;
    }
    if (c == '\0') continue;
    if (line.size() + 1 >= kLineLimit) raise(kIllegalFunctionCall, where);
    line += c;
    afterLineFeed = c == '\n';
  }
}

bool TextInput::atEnd(Where where) { return !haveByte(where); }

void TextInput::closeFile(const Where&) {
  if (handle_ < 0) return;
  disk().close(handle_);
  handle_ = -1;
  buffer_.reset();
  unregisterOpenFile(this);
}
