#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dosrt/basic_error.h"
#include "host/host.h"
#include "textio/disk.h"

namespace {

// The program's error number for a host errno; fallback where the host's
// answer names nothing the program knows.
int errorForErrno(int err, int fallback) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kPathFileAccessError;
    case EROFS:
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
      return kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kOutOfMemory;
    case EIO:
      return kDeviceIoError;
    default:
      return fallback;
  }
}

class PosixDisk : public Disk {
 public:
  int workingDirectory(std::string& path) override;
  // One tree of files: one drive, C:, whose root is the host's root and
  // whose current directory is the working directory.
  char currentDrive() override { return 'C'; }
  int driveRoot(char drive, std::string& root) override;
  int driveDirectory(char drive, std::string& path) override;
  char separator() override { return '/'; }
  int listDirectory(const std::string& path, std::vector<std::string>& names) override;
  int stat(const std::string& path, FileInfo& info) override;
  int entryInfo(const std::string& path, FileInfo& info) override;
  int openRead(const std::string& path, int& handle) override;
  int openToConsume(const std::string& path, int& handle) override {
    return openRead(path, handle);
  }
  int openEntry(const std::string& path, int& handle) override;
  int create(const std::string& path, uint32_t permissions, uint32_t group, int& handle) override;
  int lock(int handle, bool exclusive) override;
  int handleInfo(int handle, FileInfo& info) override;
  int read(int handle, char* buffer, size_t size, size_t& got) override;
  int write(int handle, const char* buffer, size_t size) override;
  void startWriteBack(int handle) override;
  int sync(int handle, const std::string& directory) override;
  int syncDirectory(const std::string& directory) override;
  int close(int handle) override;
  int remove(const std::string& path) override;
  int renameNoReplace(const std::string& from, const std::string& to) override;
  // A name cannot be removed through a descriptor.
  int removeOpened(int) override { return kNotOffered; }
  // strerror's text: for the errnos a file meets, a text of the C
  // library's own, so asking takes no memory.
  std::string_view failureReason() override { return failed_ == 0 ? "" : std::strerror(failed_); }

 private:
  // The program's error number for what the host answered, which is kept
  // for failureReason.
  int fail(int err, int fallback) {
    failed_ = err;
    return errorForErrno(err, fallback);
  }
  [[gnu::noinline, gnu::cold]] int readAgain();
  [[gnu::noinline, gnu::cold]] int writeAgain(ssize_t n);

  struct Call {
    int handle;
    char* buffer;
    size_t size;
  };
  Call call_ = {-1, nullptr, 0};  // the last read's or write's arguments
  size_t* got_ = nullptr;         // where the last read's count goes
  int failed_ = 0;
};

FileInfo infoFrom(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.kind = FileKind::regular;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = FileKind::directory;
  } else if (S_ISLNK(st.st_mode)) {
    info.kind = FileKind::link;
  } else {
    info.kind = FileKind::other;
  }
  info.readOnly = (st.st_mode & S_IWUSR) == 0;
  info.permissions = st.st_mode & 0777;
  info.group = st.st_gid;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.size = static_cast<uint64_t>(st.st_size);
  return info;
}

int openWith(const std::string& path, int flags, mode_t mode, int& handle) {
  do {
    handle = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (handle < 0 && errno == EINTR);
  return handle < 0 ? errno : 0;
}

// Answers that mean the file system keeps no locks: there is then nothing
// to honour and nothing to take.
bool withoutLocks(int err) {
  return err == ENOLCK || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL || err == ENOSYS;
}

}  // namespace

int PosixDisk::driveRoot(char drive, std::string& root) {
  if (drive != 'C') return kDeviceUnavailable;
  root.assign(1, '/');
  return 0;
}

int PosixDisk::driveDirectory(char drive, std::string& path) {
  if (drive != 'C') return kDeviceUnavailable;
  return workingDirectory(path);
}

int PosixDisk::workingDirectory(std::string& path) {
  std::string buffer(4096, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return kDeviceUnavailable;
    buffer.resize(buffer.size() * 2);
  }
  path = buffer.c_str();
  return 0;
}

int PosixDisk::listDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return fail(errno, kPathNotFound);
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return 0;
}

int PosixDisk::stat(const std::string& path, FileInfo& info) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(errno, kFileNotFound);
  info = infoFrom(st);
  return 0;
}

int PosixDisk::entryInfo(const std::string& path, FileInfo& info) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return fail(errno, kFileNotFound);
  info = infoFrom(st);
  return 0;
}

// Without O_NONBLOCK a FIFO would wait for a writer before the caller could
// see what it is; a regular file reads the same either way, and the flag is
// taken off again for it. A directory opens, but is refused as reading it
// would be.
int PosixDisk::openRead(const std::string& path, int& handle) {
  if (int err = openWith(path, O_RDONLY | O_NONBLOCK, 0, handle)) {
    return fail(err, kFileNotFound);
  }
  struct stat st;
  if (::fstat(handle, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(handle);
    handle = -1;
    return fail(EISDIR, kPathFileAccessError);
  }
  int flags = ::fcntl(handle, F_GETFL);
  if (flags >= 0) ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
  return 0;
}

int PosixDisk::openEntry(const std::string& path, int& handle) {
  int err = openWith(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW, 0, handle);
  if (err == ELOOP) return fail(err, kPermissionDenied);  // a link took the entry's place
  return err ? fail(err, kFileNotFound) : 0;
}

// A new file takes the group of its directory or of the process; the one
// asked for is set on the open file, before a byte is in it, and where the
// process may not set it the file's group loses its permission bits.
int PosixDisk::create(const std::string& path, uint32_t permissions, uint32_t group, int& handle) {
  int err = openWith(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, permissions & 0777, handle);
  if (err == EEXIST) return fail(err, kPermissionDenied);  // another took the name first
  if (err) return fail(err, kTooManyFiles);
  struct stat st;
  if (group == kNoGroup || (::fstat(handle, &st) == 0 && st.st_gid == group)) return 0;
  if (::fchown(handle, static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0) return 0;
  if (::fstat(handle, &st) == 0 && ::fchmod(handle, st.st_mode & 07707) == 0) return 0;
  err = errno;
  ::close(handle);
  handle = -1;
  return fail(err, kPathFileAccessError);
}

// Both kinds of lock that programs take: flock, and the record locks of
// fcntl and lockf. A record lock can only be held in the direction the file
// is open in; the other direction is tested instead.
int PosixDisk::lock(int handle, bool exclusive) {
  if (::flock(handle, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return kPermissionDenied;
    if (!withoutLocks(errno)) return fail(errno, kPermissionDenied);
  }
  struct flock record = {};
  record.l_type = exclusive ? F_WRLCK : F_RDLCK;
  record.l_whence = SEEK_SET;
  int access = ::fcntl(handle, F_GETFL) & O_ACCMODE;
  bool canHold = exclusive ? access != O_RDONLY : access != O_WRONLY;
  if (::fcntl(handle, canHold ? F_SETLK : F_GETLK, &record) != 0) {
    if (errno == EAGAIN || errno == EACCES) return kPermissionDenied;
    return withoutLocks(errno) ? 0 : fail(errno, kPermissionDenied);
  }
  return canHold || record.l_type == F_UNLCK ? 0 : kPermissionDenied;
}

int PosixDisk::handleInfo(int handle, FileInfo& info) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return fail(errno, kDeviceIoError);
  info = infoFrom(st);
  return 0;
}

// A block at a time: the call's arguments are kept in the disk for the
// retry of an interrupted call, which is out of line, so that the usual
// answer (done at the first try) keeps no more than one register across the
// system call.
int PosixDisk::read(int handle, char* buffer, size_t size, size_t& got) {
  call_ = {handle, buffer, size};
  got_ = &got;
  ssize_t n = ::read(handle, buffer, size);
  if (n < 0) return readAgain();
  *got_ = static_cast<size_t>(n);
  return 0;
}

int PosixDisk::readAgain() {
  ssize_t n = -1;
  while (n < 0 && errno == EINTR) n = ::read(call_.handle, call_.buffer, call_.size);
  if (n < 0) return fail(errno, kPathFileAccessError);
  *got_ = static_cast<size_t>(n);
  return 0;
}

int PosixDisk::write(int handle, const char* buffer, size_t size) {
  call_ = {handle, const_cast<char*>(buffer), size};
  ssize_t n = ::write(handle, buffer, size);
  if (static_cast<size_t>(n) == call_.size) return 0;
  return writeAgain(n);
}

int PosixDisk::writeAgain(ssize_t n) {
  while (n < 0 && errno == EINTR) n = ::write(call_.handle, call_.buffer, call_.size);
  if (n < 0) return fail(errno, kPathFileAccessError);
  return static_cast<size_t>(n) == call_.size ? 0 : fail(ENOSPC, kDiskFull);
}

// Linux alone has sync_file_range; what it answers does not matter, as
// the sync at the end makes the bytes durable either way.
void PosixDisk::startWriteBack(int handle) {
#if defined(__linux__)
  ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)handle;
#endif
}

// An fsync that the file system does not offer (EINVAL) counts as done.
int PosixDisk::sync(int handle, const std::string& directory) {
  if (::fsync(handle) != 0 && errno != EINVAL) return fail(errno, kPathFileAccessError);
  return syncDirectory(directory);
}

int PosixDisk::syncDirectory(const std::string& directory) {
  int dir;
  if (int err = openWith(directory, O_RDONLY | O_DIRECTORY, 0, dir)) {
    return fail(err, kPathFileAccessError);
  }
  int result = 0;
  if (::fsync(dir) != 0 && errno != EINVAL) result = fail(errno, kPathFileAccessError);
  ::close(dir);
  return result;
}

int PosixDisk::close(int handle) {
  if (::close(handle) != 0 && errno != EINTR) return fail(errno, kDeviceIoError);
  return 0;
}

int PosixDisk::remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(errno, kFileNotFound);
  return 0;
}

// Linux's renameat2 renames without replacing in one step; elsewhere, and on
// a file system that does not offer it, the caller does without.
int PosixDisk::renameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return kPermissionDenied;
  if (errno == EINVAL || errno == ENOSYS) return kNotOffered;
  return fail(errno, kFileNotFound);
#else
  (void)from;
  (void)to;
  return kNotOffered;
#endif
}

Disk& hostDisk() {
  static PosixDisk host;
  return host;
}
