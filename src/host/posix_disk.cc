#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "textio/basic_error.h"
#include "textio/disk.h"
#include "textio/host.h"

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
  int openRead(const std::string& path, int& handle) override;
  int openWrite(const std::string& path, int& handle) override;
  int create(const std::string& path, int& handle) override;
  int handleInfo(int handle, FileInfo& info) override;
  int read(int handle, char* buffer, size_t size, size_t& got) override;
  int write(int handle, const char* buffer, size_t size) override;
  int cut(int handle) override;
  int sync(int handle, const std::string& directory) override;
  int close(int handle) override;
  int remove(const std::string& path) override;
};

FileInfo infoFrom(const struct stat& st) {
  FileInfo info;
  info.isDirectory = S_ISDIR(st.st_mode);
  info.readOnly = (st.st_mode & S_IWUSR) == 0;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  return info;
}

int openWith(const std::string& path, int flags, int& handle, int fallback) {
  do {
    handle = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (handle < 0 && errno == EINTR);
  return handle < 0 ? errorForErrno(errno, fallback) : 0;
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
  if (dir == nullptr) return errorForErrno(errno, kPathNotFound);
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
  if (::stat(path.c_str(), &st) != 0) return errorForErrno(errno, kFileNotFound);
  info = infoFrom(st);
  return 0;
}

int PosixDisk::openRead(const std::string& path, int& handle) {
  return openWith(path, O_RDONLY, handle, kFileNotFound);
}

int PosixDisk::openWrite(const std::string& path, int& handle) {
  return openWith(path, O_WRONLY, handle, kTooManyFiles);
}

int PosixDisk::create(const std::string& path, int& handle) {
  return openWith(path, O_WRONLY | O_CREAT | O_EXCL, handle, kTooManyFiles);
}

int PosixDisk::handleInfo(int handle, FileInfo& info) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return errorForErrno(errno, kDeviceIoError);
  info = infoFrom(st);
  return 0;
}

int PosixDisk::read(int handle, char* buffer, size_t size, size_t& got) {
  ssize_t n;
  do {
    n = ::read(handle, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errorForErrno(errno, kPathFileAccessError);
  got = static_cast<size_t>(n);
  return 0;
}

int PosixDisk::write(int handle, const char* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::write(handle, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errorForErrno(errno, kPathFileAccessError);
  return static_cast<size_t>(n) == size ? 0 : kDiskFull;
}

int PosixDisk::cut(int handle) {
  if (::ftruncate(handle, 0) != 0) return errorForErrno(errno, kPathFileAccessError);
  return 0;
}

int PosixDisk::sync(int handle, const std::string& directory) {
  if (::fsync(handle) != 0) return errorForErrno(errno, kPathFileAccessError);
  int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;  // nothing to sync the entry through
  int result = 0;
  if (::fsync(dir) != 0 && errno != EINVAL) result = errorForErrno(errno, kPathFileAccessError);
  ::close(dir);
  return result;
}

int PosixDisk::close(int handle) {
  if (::close(handle) != 0 && errno != EINTR) return errorForErrno(errno, kDeviceIoError);
  return 0;
}

int PosixDisk::remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return errorForErrno(errno, kFileNotFound);
  return 0;
}

Disk& hostDisk() {
  static PosixDisk host;
  return host;
}
