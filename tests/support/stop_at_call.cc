// A library for the black-box tests, preloaded into the program under test
// (LD_PRELOAD) and never part of it. It stops the run at a named system call,
// so that a test can change the disk between two of the program's calls as
// another program would, or makes that call fail. The test and the run meet
// through two pipes, so nothing depends on timing. Its settings come from
// the environment, which the program itself never reads:
//
//   STOP_AT_CALL   the call: open, unlink, rename (rename, renameat and
//                  renameat2, by the path renamed), stat, lstat, flock,
//                  fsync or read
//   STOP_AT_PATH   the end of the path the call names (for a call on a
//                  descriptor, the path it was opened under); empty: any
//   STOP_AT_COUNT  which of the matching calls, from 1 (default 1)
//   STOP_AT_FAIL   an errno number: that call fails with it and the run
//                  goes on at once
//   STOP_AT_PIPES  "R,W", two descriptors the run inherits: when the call
//                  is reached one byte is written to W, and the call is made
//                  once a byte can be read from R
//
// A run that never reaches the call closes W when it ends, so a test that
// reads from the other end learns either way.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int matchingCalls = 0;

// The path a descriptor was opened under, as the system shows it.
bool pathOf(int fd, char* path, size_t size) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, path, size - 1);
  if (n < 0) return false;
  path[n] = '\0';
  return true;
}

bool endsWith(const char* text, const char* end) {
  size_t a = std::strlen(text), b = std::strlen(end);
  return a >= b && std::strcmp(text + a - b, end) == 0;
}

// What the test asked of this call: 0 to make it, else the errno it fails
// with. Stops here first when the test asked for that.
int hook(const char* call, const char* path) {
  const char* wanted = std::getenv("STOP_AT_CALL");
  if (wanted == nullptr || std::strcmp(wanted, call) != 0) return 0;
  const char* end = std::getenv("STOP_AT_PATH");
  if (end != nullptr && (path == nullptr || !endsWith(path, end))) return 0;
  const char* count = std::getenv("STOP_AT_COUNT");
  if (++matchingCalls != (count ? std::atoi(count) : 1)) return 0;
  if (const char* fail = std::getenv("STOP_AT_FAIL")) return std::atoi(fail);
  int in = -1, out = -1;
  if (const char* pipes = std::getenv("STOP_AT_PIPES")) std::sscanf(pipes, "%d,%d", &in, &out);
  char byte = 's';
  if (::write(out, &byte, 1) == 1) {
    while (::read(in, &byte, 1) < 0 && errno == EINTR) {
    }
  }
  return 0;
}

int hookFd(const char* call, int fd) {
  char path[4096];
  return hook(call, pathOf(fd, path, sizeof path) ? path : nullptr);
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (int err = hook("open", path)) {
    errno = err;
    return -1;
  }
  static auto real = next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (int err = hook("open", path)) {
    errno = err;
    return -1;
  }
  static auto real = next<int (*)(const char*, int, ...)>("open64");
  return real(path, flags, mode);
}

int unlink(const char* path) {
  if (int err = hook("unlink", path)) {
    errno = err;
    return -1;
  }
  static auto real = next<int (*)(const char*)>("unlink");
  return real(path);
}

int rename(const char* from, const char* to) {
  if (int err = hook("rename", from)) {
    errno = err;
    return -1;
  }
  static auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  if (int err = hook("rename", from)) {
    errno = err;
    return -1;
  }
  static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  if (int err = hook("rename", from)) {
    errno = err;
    return -1;
  }
  static auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return real(fromDir, from, toDir, to, flags);
}

int stat(const char* path, struct stat* st) {
  if (int err = hook("stat", path)) {
    errno = err;
    return -1;
  }
  static auto real = next<int (*)(const char*, struct stat*)>("stat");
  return real(path, st);
}

int lstat(const char* path, struct stat* st) {
  if (int err = hook("lstat", path)) {
    errno = err;
    return -1;
  }
  static auto real = next<int (*)(const char*, struct stat*)>("lstat");
  return real(path, st);
}

int flock(int fd, int operation) {
  if (int err = hookFd("flock", fd)) {
    errno = err;
    return -1;
  }
  static auto real = next<int (*)(int, int)>("flock");
  return real(fd, operation);
}

// Only while no hook runs: the hook reads its own pipe.
ssize_t read(int fd, void* buffer, size_t size) {
  static bool hooking = false;
  if (!hooking) {
    hooking = true;
    int err = hookFd("read", fd);
    hooking = false;
    if (err) {
      errno = err;
      return -1;
    }
  }
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  return real(fd, buffer, size);
}

int fsync(int fd) {
  if (int err = hookFd("fsync", fd)) {
    errno = err;
    return -1;
  }
  static auto real = next<int (*)(int)>("fsync");
  return real(fd);
}

}  // extern "C"
