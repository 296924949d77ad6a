// The floor for a conversion: the same file copied in 512-byte reads and
// writes, the copy and its directory synced, the original deleted, as a
// conversion does it, with no work on the bytes in between. As the
// conversion does, it asks the system to start writing the copy out after
// each 4 MiB written, so that the fsync at the end does not meet the whole
// file at once.
//
// With --lines the bytes pass line by line, the least any line filter does:
// each CR found with memchr, the line's length looked up in a table (as a
// separator test would), the line and its CR LF appended to the 512-byte
// output block. Nothing else is looked at; the copy is the same.
//
// With --stream SIZE it is the filter's floor instead: standard input copied
// to standard output in reads and writes of the filter's block size
// (16 KiB), and once the input has ended the block's bytes written again
// until SIZE bytes are out, so that the copy writes as much as the filter
// it is set beside. Nothing is synced, as the filter syncs nothing.
//
//     block_copy [--lines] INPUT OUTPUT
//     block_copy --stream SIZE < INPUT > OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int fail(const char* what, const char* name) {
  std::fprintf(stderr, "block_copy: %s %s: %s\n", what, name, std::strerror(errno));
  return 1;
}

constexpr size_t kWriteBackInterval = 4 << 20;  // the conversion's, in src/textio/block_size.h

class WriteBack {
 public:
  explicit WriteBack(int output) : output_(output) {}
  void wrote(size_t size) {
    notStarted_ += size;
    if (notStarted_ < kWriteBackInterval) return;
    ::sync_file_range(output_, 0, 0, SYNC_FILE_RANGE_WRITE);
    notStarted_ = 0;
  }

 private:
  int output_;
  size_t notStarted_ = 0;
};

bool copyBlocks(int input, int output) {
  char block[512];
  WriteBack writeBack(output);
  for (;;) {
    ssize_t got = ::read(input, block, sizeof block);
    if (got < 0) return false;
    if (got == 0) return true;
    if (::write(output, block, got) != got) return false;
    writeBack.wrote(got);
  }
}

class BlockWriter {
 public:
  explicit BlockWriter(int output) : output_(output), writeBack_(output) {}
  bool put(const char* bytes, size_t size) {
    while (size > 0) {
      if (count_ == sizeof block_ && !flush()) return false;
      size_t room = std::min(size, sizeof block_ - count_);
      std::memcpy(block_ + count_, bytes, room);
      count_ += room;
      bytes += room;
      size -= room;
    }
    return true;
  }
  bool flush() {
    ssize_t size = static_cast<ssize_t>(count_);
    count_ = 0;
    if (size == 0) return true;
    if (::write(output_, block_, size) != size) return false;
    writeBack_.wrote(size);
    return true;
  }

 private:
  int output_;
  WriteBack writeBack_;
  char block_[512];
  size_t count_ = 0;
};

bool copyLines(int input, int output) {
  static char buffer[2 * 32768 + 512];
  bool separatorLength[128] = {};
  for (int length : {3, 30, 70, 72, 76}) separatorLength[length] = true;
  BlockWriter writer(output);
  size_t count = 0, position = 0;
  volatile unsigned long candidates = 0;  // counted, so the test is not optimised away
  for (;;) {
    if (count + 512 > sizeof buffer) {  // the unfinished line moves to the front
      std::memmove(buffer, buffer + position, count - position);
      count -= position;
      position = 0;
    }
    ssize_t got = ::read(input, buffer + count, 512);
    if (got < 0) return false;
    if (got == 0) break;
    count += got;
    for (;;) {
      char* start = buffer + position;
      char* cr = static_cast<char*>(std::memchr(start, '\r', count - position));
      if (cr == nullptr || cr + 1 >= buffer + count) break;
      size_t length = cr - start;
      if (length < 128 && separatorLength[length]) candidates = candidates + 1;
      if (!writer.put(start, length + 2)) return false;
      position += length + 2;
    }
  }
  if (!writer.put(buffer + position, count - position)) return false;
  return writer.flush();
}

constexpr size_t kStreamBlockSize = 16384;  // the filter's, in src/textio/block_size.h

bool copyStream(size_t outputSize) {
  static char block[kStreamBlockSize];
  size_t written = 0;
  for (;;) {
    ssize_t got = ::read(0, block, sizeof block);
    if (got < 0) return false;
    if (got == 0) break;
    if (::write(1, block, got) != got) return false;
    written += got;
  }
  while (written < outputSize) {
    ssize_t size = static_cast<ssize_t>(std::min(sizeof block, outputSize - written));
    if (::write(1, block, size) != size) return false;
    written += size;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--stream") == 0) {
    if (!copyStream(std::strtoull(argv[2], nullptr, 10))) return fail("cannot copy", "stdin");
    return 0;
  }
  bool lines = argc == 4 && std::strcmp(argv[1], "--lines") == 0;
  if (argc != 3 && !lines) {
    std::fprintf(stderr,
                 "usage: block_copy [--lines] INPUT OUTPUT\n"
                 "       block_copy --stream SIZE < INPUT > OUTPUT\n");
    return 2;
  }
  const char* inputName = argv[argc - 2];
  const char* outputName = argv[argc - 1];
  int input = ::open(inputName, O_RDONLY);
  if (input < 0) return fail("cannot open", inputName);
  int output = ::open(outputName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (output < 0) return fail("cannot create", outputName);
  if (!(lines ? copyLines(input, output) : copyBlocks(input, output))) {
    return fail("cannot copy", inputName);
  }
  if (::fsync(output) != 0) return fail("cannot sync", outputName);
  std::string directory = outputName;
  size_t slash = directory.rfind('/');
  directory = slash == std::string::npos ? "." : directory.substr(0, slash + 1);
  int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  if (::close(output) != 0) return fail("cannot close", outputName);
  ::close(input);
  if (::unlink(inputName) != 0) return fail("cannot delete", inputName);
  return 0;
}
