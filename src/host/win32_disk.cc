#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "textio/basic_error.h"
#include "textio/disk.h"
#include "textio/host.h"
#include "textio/strings.h"

namespace {

// The program's error number for a Win32 error code; fallback where the
// code names nothing the program knows.
int errorForWin32(uint32_t code, int fallback) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_CANNOT_MAKE:
      return kTooManyFiles;
    case ERROR_ACCESS_DENIED:
      return kPathFileAccessError;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return kPermissionDenied;
    case ERROR_NOT_READY:
      return kDiskNotReady;
    case ERROR_BAD_UNIT:
    case ERROR_INVALID_DRIVE:
    case ERROR_DEV_NOT_EXIST:
      return kDeviceUnavailable;
    case ERROR_NOT_DOS_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
      return kDiskMediaError;
    case ERROR_WRITE_FAULT:
      return kDeviceFault;
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_IO_DEVICE:
      return kDeviceIoError;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return kDiskFull;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    default:
      return fallback;
  }
}

class Win32Disk : public Disk {
 public:
  int workingDirectory(std::string& path) override;
  char currentDrive() override;
  int driveRoot(char drive, std::string& root) override;
  int driveDirectory(char drive, std::string& path) override;
  char separator() override { return '\\'; }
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

int lastError(int fallback) { return errorForWin32(GetLastError(), fallback); }

// The run's open files; the Disk's handle is the index, a free slot null.
std::vector<HANDLE> handles;

int handleFor(HANDLE file) {
  for (size_t i = 0; i < handles.size(); ++i) {
    if (handles[i] == nullptr) {
      handles[i] = file;
      return static_cast<int>(i);
    }
  }
  handles.push_back(file);
  return static_cast<int>(handles.size() - 1);
}

HANDLE fileOf(int handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= handles.size()) return nullptr;
  return handles[handle];
}


// The file is shared for reading only: a writer elsewhere is a sharing
// conflict, and so is opening a file that another program writes.
int openWith(const std::string& path, DWORD access, DWORD disposition, int& handle, int fallback) {
  HANDLE file = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastError(fallback);
  handle = handleFor(file);
  return 0;
}

void fillIdentity(const BY_HANDLE_FILE_INFORMATION& found, FileInfo& info) {
  info.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.readOnly = (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.device = found.dwVolumeSerialNumber;
  info.inode = (static_cast<uint64_t>(found.nFileIndexHigh) << 32) | found.nFileIndexLow;
}

}  // namespace

int Win32Disk::workingDirectory(std::string& path) {
  DWORD size = GetCurrentDirectoryA(0, nullptr);
  if (size == 0) return kDeviceUnavailable;
  std::string buffer(size, '\0');
  DWORD got = GetCurrentDirectoryA(size, buffer.data());
  if (got == 0 || got >= size) return kDeviceUnavailable;
  buffer.resize(got);
  if (buffer.size() >= 2 && buffer[1] == ':') buffer[0] = upperAscii(buffer[0]);
  path = buffer;
  return 0;
}

// A working directory without a drive letter (a network share) leaves C:.
char Win32Disk::currentDrive() {
  std::string path;
  if (workingDirectory(path) != 0 || path.size() < 2 || path[1] != ':') return 'C';
  return upperAscii(path[0]);
}

int Win32Disk::driveRoot(char drive, std::string& root) {
  if (drive < 'A' || drive > 'Z') return kDeviceUnavailable;
  if ((GetLogicalDrives() & (1u << (drive - 'A'))) == 0) return kDeviceUnavailable;
  root = {drive, ':', '\\'};
  return 0;
}

// The system keeps a current directory for each drive; the full path of
// the bare "X:" is that directory.
int Win32Disk::driveDirectory(char drive, std::string& path) {
  std::string root;
  if (int error = driveRoot(drive, root)) return error;
  char name[3] = {drive, ':', '\0'};
  DWORD size = GetFullPathNameA(name, 0, nullptr, nullptr);
  if (size == 0) return kDeviceUnavailable;
  std::string buffer(size, '\0');
  DWORD got = GetFullPathNameA(name, size, buffer.data(), nullptr);
  if (got == 0 || got >= size) return kDeviceUnavailable;
  buffer.resize(got);
  if (buffer.size() >= 2 && buffer[1] == ':') buffer[0] = upperAscii(buffer[0]);
  if (buffer.size() > root.size() && buffer.back() == '\\') buffer.pop_back();
  path = buffer;
  return 0;
}

int Win32Disk::listDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::string pattern = path;
  if (pattern.empty() || pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return 0;  // empty
    return errorForWin32(code, kPathNotFound);
  }
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return 0;
}

// The attributes tell a directory and a read-only file; the identity comes
// from a handle that asks for no access, so no sharing mode stands in the
// way, and is left out where even that is refused.
int Win32Disk::stat(const std::string& path, FileInfo& info) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastError(kFileNotFound);
  info = FileInfo();
  info.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION found;
    if (GetFileInformationByHandle(file, &found)) fillIdentity(found, info);
    CloseHandle(file);
  }
  if (info.device == 0 && info.inode == 0) info.inode = ~uint64_t{0};  // matches no open file
  return 0;
}

int Win32Disk::openRead(const std::string& path, int& handle) {
  return openWith(path, GENERIC_READ, OPEN_EXISTING, handle, kFileNotFound);
}

int Win32Disk::openWrite(const std::string& path, int& handle) {
  return openWith(path, GENERIC_WRITE, OPEN_EXISTING, handle, kTooManyFiles);
}

int Win32Disk::create(const std::string& path, int& handle) {
  return openWith(path, GENERIC_WRITE, CREATE_NEW, handle, kTooManyFiles);
}

int Win32Disk::handleInfo(int handle, FileInfo& info) {
  BY_HANDLE_FILE_INFORMATION found;
  if (!GetFileInformationByHandle(fileOf(handle), &found)) return lastError(kDeviceIoError);
  info = FileInfo();
  fillIdentity(found, info);
  return 0;
}

int Win32Disk::read(int handle, char* buffer, size_t size, size_t& got) {
  DWORD n = 0;
  if (!ReadFile(fileOf(handle), buffer, static_cast<DWORD>(size), &n, nullptr)) {
    if (GetLastError() != ERROR_HANDLE_EOF) return lastError(kPathFileAccessError);
    n = 0;
  }
  got = n;
  return 0;
}

int Win32Disk::write(int handle, const char* buffer, size_t size) {
  DWORD n = 0;
  if (!WriteFile(fileOf(handle), buffer, static_cast<DWORD>(size), &n, nullptr))
    return lastError(kPathFileAccessError);
  return n == size ? 0 : kDiskFull;
}

int Win32Disk::cut(int handle) {
  HANDLE file = fileOf(handle);
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
    return lastError(kPathFileAccessError);
  return 0;
}

// The directory entry needs nothing of its own: the file system keeps it.
int Win32Disk::sync(int handle, const std::string&) {
  if (!FlushFileBuffers(fileOf(handle))) return lastError(kPathFileAccessError);
  return 0;
}

int Win32Disk::close(int handle) {
  HANDLE file = fileOf(handle);
  if (file == nullptr) return 0;
  handles[handle] = nullptr;
  if (!CloseHandle(file)) return lastError(kDeviceIoError);
  return 0;
}

int Win32Disk::remove(const std::string& path) {
  if (!DeleteFileA(path.c_str())) return lastError(kFileNotFound);
  return 0;
}

Disk& hostDisk() {
  static Win32Disk host;
  return host;
}
