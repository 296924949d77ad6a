// The floor for a conversion: the same file copied in 512-byte reads and
// writes, the copy and its directory synced, the original deleted, as a
// conversion does it, with no work on the bytes in between.
//
//     block_copy INPUT OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int fail(const char* what, const char* name) {
  std::fprintf(stderr, "block_copy: %s %s: %s\n", what, name, std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: block_copy INPUT OUTPUT\n");
    return 2;
  }
  const char* inputName = argv[1];
  const char* outputName = argv[2];
  int input = ::open(inputName, O_RDONLY);
  if (input < 0) return fail("cannot open", inputName);
  int output = ::open(outputName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (output < 0) return fail("cannot create", outputName);
  char block[512];
  for (;;) {
    ssize_t got = ::read(input, block, sizeof block);
    if (got < 0) return fail("cannot read", inputName);
    if (got == 0) break;
    if (::write(output, block, got) != got) return fail("cannot write", outputName);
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
