/* A preload library for the benchmark: the regular files a program opens
 * for reading are mapped whole when opened and their reads served from
 * memory; writes to regular files opened for writing are dropped, and so are
 * syncs and requests to start write-back, but such a file shows to fstat the
 * size that its writes would have given it, as the program checks that its
 * output holds what it wrote. Standard input and output are taken so too
 * when they are regular files, from where standard input stands. What is
 * left of a run is the program's own user-space work, which the benchmark
 * compares between KIVELTON and the bare line copy, and between the filter
 * and the stream copy. On a 64-bit host open and openat are the only calls
 * that open files.
 *
 *     LD_PRELOAD=memory_io.so PROGRAM ...
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kMaxHandles = 4096, kNotTracked = 0, kReading = 1, kWriting = 2 };

struct File {
  int kind;
  char* data;
  size_t size;  // of a file written: the bytes its dropped writes held
  size_t position;
};

static struct File files[kMaxHandles];
static int standardLooked[2];  // standard input and output were looked at

static struct File* tracked(int fd) {
  return fd >= 0 && fd < kMaxHandles && files[fd].kind != kNotTracked ? &files[fd] : NULL;
}

static void track(int fd, int flags) {
  if (fd == 0 || fd == 1) standardLooked[fd] = 1;  // one opened there is tracked as it opens
  struct stat st;
  if (fd < 0 || fd >= kMaxHandles || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  struct File* file = &files[fd];
  memset(file, 0, sizeof *file);
  if ((flags & O_ACCMODE) != O_RDONLY) {
    file->kind = kWriting;
    return;
  }
  file->size = (size_t)st.st_size;
  if (file->size > 0) {
    void* data = mmap(NULL, file->size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data == MAP_FAILED) return;
    file->data = data;
  }
  off_t at = lseek(fd, 0, SEEK_CUR);
  file->position = at <= 0 ? 0 : (size_t)at < file->size ? (size_t)at : file->size;
  file->kind = kReading;
}

/* Standard input or output, on its first read or write. */
static void lookAtStandard(int fd) {
  if ((fd == 0 || fd == 1) && !standardLooked[fd]) {
    standardLooked[fd] = 1;
    track(fd, fd == 0 ? O_RDONLY : O_WRONLY);
  }
}

static mode_t modeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

typedef int (*OpenCall)(const char*, int, ...);
typedef int (*OpenAtCall)(int, const char*, int, ...);
typedef ssize_t (*ReadCall)(int, void*, size_t);
typedef ssize_t (*WriteCall)(int, const void*, size_t);
typedef int (*CloseCall)(int);
typedef int (*FstatCall)(int, struct stat*);

#define REAL(name, type) \
  static type real;      \
  if (!real) real = (type)dlsym(RTLD_NEXT, name)

int open(const char* path, int flags, ...) {
  REAL("open", OpenCall);
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  int fd = real(path, flags, mode);
  track(fd, flags);
  return fd;
}

int openat(int dir, const char* path, int flags, ...) {
  REAL("openat", OpenAtCall);
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  int fd = real(dir, path, flags, mode);
  track(fd, flags);
  return fd;
}

ssize_t read(int fd, void* buffer, size_t size) {
  REAL("read", ReadCall);
  lookAtStandard(fd);
  struct File* file = tracked(fd);
  if (!file || file->kind != kReading) return real(fd, buffer, size);
  size_t left = file->size - file->position;
  if (size > left) size = left;
  memcpy(buffer, file->data + file->position, size);
  file->position += size;
  return (ssize_t)size;
}

ssize_t write(int fd, const void* buffer, size_t size) {
  REAL("write", WriteCall);
  lookAtStandard(fd);
  struct File* file = tracked(fd);
  if (!file || file->kind != kWriting) return real(fd, buffer, size);
  file->size += size;
  return (ssize_t)size;
}

int fstat(int fd, struct stat* st) {
  REAL("fstat", FstatCall);
  int result = real(fd, st);
  struct File* file = tracked(fd);
  if (result == 0 && file && file->kind == kWriting) st->st_size = (off_t)file->size;
  return result;
}

int fsync(int fd) {
  (void)fd;
  return 0;
}

int fdatasync(int fd) {
  (void)fd;
  return 0;
}

int sync_file_range(int fd, off64_t offset, off64_t size, unsigned int flags) {
  (void)fd;
  (void)offset;
  (void)size;
  (void)flags;
  return 0;
}

int close(int fd) {
  REAL("close", CloseCall);
  struct File* file = tracked(fd);
  if (file) {
    if (file->data) munmap(file->data, file->size);
    memset(file, 0, sizeof *file);
  }
  return real(fd);
}
