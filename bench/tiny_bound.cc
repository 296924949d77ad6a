// A bound for the user-space figure on the tiny digest: a program that
// knows that one digest (make_digest.py --tiny: a separator of 30 dashes, an
// empty line, a From line, a Subject line, an empty line and one line of
// text a message) and writes the bytes KIVELTON writes for it, with the
// same 512-byte reads and writes, and nothing more. It tests no other rule,
// copies each header value once and builds each header block with one room
// check, so it shows what writing this output costs at least, whatever the
// conversion's design. The bench checks that its output is KIVELTON's.
//
//     tiny_bound HEAD INPUT OUTPUT
//
// HEAD holds what KIVELTON writes before the first message's header block:
// the envelope, which the bench takes from KIVELTON's own output, ending
// with the boundary line and an empty line, as each later message begins.
#include <emmintrin.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr size_t kBlock = 512;
constexpr std::string_view kSeparator = "------------------------------";
constexpr std::string_view kListAddress = "tiny@example.invalid";

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::_Exit(1);
}

// Output gathered in a buffer of several blocks and written a block at a
// time; the rest waits for the next flush.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  // Room for size more bytes, at the returned place; done(end) takes them.
  char* room(size_t size) {
    if (count_ + size > sizeof buffer_) flushBlocks();
    return buffer_ + count_;
  }
  void done(char* end) {
    count_ = end - buffer_;
    if (count_ >= kFlushAt) flushBlocks();
  }
  void write(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size(); at += kFlushAt) {
      std::string_view piece = bytes.substr(at, kFlushAt);
      done(put(room(piece.size()), piece));
    }
  }
  static char* put(char* to, std::string_view bytes) {
    std::memcpy(to, bytes.data(), bytes.size());
    return to + bytes.size();
  }
  void finish() {
    flushBlocks();
    if (count_ > 0 && ::write(fd_, buffer_, count_) != static_cast<ssize_t>(count_)) {
      fail("write");
    }
    count_ = 0;
  }

 private:
  static constexpr size_t kFlushAt = 8 * kBlock;
  void flushBlocks() {
    size_t at = 0;
    for (; count_ - at >= kBlock; at += kBlock) {
      if (::write(fd_, buffer_ + at, kBlock) != static_cast<ssize_t>(kBlock)) fail("write");
    }
    std::memmove(buffer_, buffer_ + at, count_ - at);
    count_ -= at;
  }
  int fd_;
  char buffer_[kFlushAt + 4 * kBlock];
  size_t count_ = 0;
};

// Input read a block at a time behind the bytes not yet taken, CR LF lines
// found 16 bytes at a step.
class Input {
 public:
  explicit Input(int fd) : fd_(fd) {}
  // The next line without its CR LF; false at the end.
  bool line(std::string_view& line) {
    for (;;) {
      const char* from = buffer_ + position_;
      const char* end = buffer_ + count_;
      const char* cr = findCr(from, end);
      if (end - cr >= 2) {
        line = {from, static_cast<size_t>(cr - from)};
        position_ = cr + 2 - buffer_;
        return true;
      }
      if (!readBlock()) {
        if (position_ == count_) return false;
        line = {from, count_ - position_};
        position_ = count_;
        return true;
      }
    }
  }

 private:
  static const char* findCr(const char* p, const char* end) {
    const __m128i cr = _mm_set1_epi8('\r');
    for (; p < end; p += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (unsigned mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr))) {
        const char* found = p + __builtin_ctz(mask);
        return found < end ? found : end;
      }
    }
    return end;
  }
  bool readBlock() {
    if (ended_) return false;
    if (count_ + kBlock > kSize) {  // the line not yet ended moves to the front
      std::memmove(buffer_, buffer_ + position_, count_ - position_);
      count_ -= position_;
      position_ = 0;
    }
    ssize_t got = ::read(fd_, buffer_ + count_, kBlock);
    if (got < 0) fail("read");
    ended_ = got == 0;
    count_ += got;
    return !ended_;
  }
  static constexpr size_t kSize = 2 * 32768 + kBlock;
  int fd_;
  char buffer_[kSize + 16] = {};  // a 16-byte step may look past the bytes read
  size_t count_ = 0, position_ = 0;
  bool ended_ = false;
};

// A header value, copied out of the input's buffer, which may move.
struct Value {
  char text[256];
  size_t size = 0;
  void keep(std::string_view value) {
    size = std::min(value.size(), sizeof text);
    std::memcpy(text, value.data(), size);
  }
  std::string_view view() const { return {text, size}; }
};

bool hasKey(std::string_view line, std::string_view key) {
  if (line.size() < key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != key[i]) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tiny_bound HEAD INPUT OUTPUT\n");
    return 2;
  }
  std::ifstream headFile(argv[1], std::ios::binary);
  std::string head{std::istreambuf_iterator<char>(headFile), {}};
  // The boundary line, the last line of HEAD that is not empty.
  size_t boundaryEnd = head.rfind("\r\n\r\n");
  size_t boundaryStart = head.rfind("\r\n", boundaryEnd - 1) + 2;
  if (boundaryEnd == std::string::npos || boundaryStart < 2) {
    std::fprintf(stderr, "tiny_bound: HEAD does not end with a boundary line\n");
    return 2;
  }
  std::string nextPart = head.substr(boundaryStart);
  std::string lastBoundary = "\r\n" + head.substr(boundaryStart, boundaryEnd - boundaryStart) +
                             "--\r\n\r\n-- End --\r\n\r\n";
  int inputFd = ::open(argv[2], O_RDONLY);
  if (inputFd < 0) fail(argv[2]);
  int outputFd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (outputFd < 0) fail(argv[3]);
  Input input(inputFd);
  Output output(outputFd);
  output.write(head);
  std::string_view line;
  while (input.line(line) && line != kSeparator) {  // the digest's own header
  }
  bool more = input.line(line);  // the empty line after the separator
  for (bool first = true; more; first = false) {
    if (!first) output.done(Output::put(output.room(nextPart.size()), nextPart));
    Value subject, from;
    while (input.line(line) && !line.empty()) {
      if (hasKey(line, "subje"))
        subject.keep(line.substr(9));
      else if (hasKey(line, "from:"))
        from.keep(line.substr(6));
    }
    std::string_view sender = from.view();
    size_t open = sender.find('<'), close = sender.find('>', open);
    std::string_view address = sender.substr(open + 1, close - open - 1);
    char* to = output.room(subject.size + 3 * sender.size() + 2 * kListAddress.size() + 128);
    to = Output::put(to, "Subject: ");
    to = Output::put(to, subject.view());
    to = Output::put(to, "\r\nReply-To: ");
    to = Output::put(to, kListAddress);
    to = Output::put(to, "\r\nFrom: ");
    to = Output::put(to, sender);
    to = Output::put(to, "\r\nCC: ");
    to = Output::put(to, sender);
    to = Output::put(to, "\r\n\r\nReply to Sender: mailto:");
    to = Output::put(to, address);
    to = Output::put(to, "\r\nReply to List: mailto:");
    to = Output::put(to, kListAddress);
    to = Output::put(to, "\r\n\r\n");
    output.done(to);
    more = false;
    while (input.line(line)) {
      if (line == kSeparator) {
        more = input.line(line);
        break;
      }
      if (line.size() > kBlock) {  // no such line in the digest, but safe
        output.write(line);
        output.write("\r\n");
        continue;
      }
      char* end = Output::put(output.room(line.size() + 2), line);
      output.done(Output::put(end, "\r\n"));
    }
  }
  output.write(lastBoundary);
  output.finish();
  if (::fsync(outputFd) != 0 || ::close(outputFd) != 0) fail(argv[3]);
  ::close(inputFd);
  if (::unlink(argv[2]) != 0) fail(argv[2]);
  return 0;
}
