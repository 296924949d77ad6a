#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dosrt/basic_error.h"
#include "dosrt/strings.h"
#include "host/host.h"
#include "host/win32_reason.h"
#include "textio/disk.h"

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
  int entryInfo(const std::string& path, FileInfo& info) override;
  int openRead(const std::string& path, int& handle) override;
  int openToConsume(const std::string& path, int& handle) override;
  int openEntry(const std::string& path, int& handle) override;
  int create(const std::string& path, uint32_t permissions, uint32_t group, int& handle) override;
  int lock(int handle, bool exclusive) override;
  int handleInfo(int handle, FileInfo& info) override;
  int read(int handle, char* buffer, size_t size, size_t& got) override;
  int write(int handle, const char* buffer, size_t size) override;
  // Windows has no call that starts writing a file out without waiting.
  void startWriteBack(int) override {}
  int sync(int handle, const std::string& directory) override;
  // The file system keeps its directory entries itself.
  int syncDirectory(const std::string&) override { return 0; }
  int close(int handle) override;
  int remove(const std::string& path) override;
  int renameNoReplace(const std::string& from, const std::string& to) override;
  int removeOpened(int handle) override;
  std::string_view failureReason() override;
};

// The code of the last failure a call answered, for failureReason.
DWORD failedCode = 0;

int lastError(int fallback) {
  failedCode = GetLastError();
  return errorForWin32(failedCode, fallback);
}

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

// Opens with the sharing given. Reading is shared, writing never is: a
// writer elsewhere is a sharing conflict, and so is opening a file that
// another program writes.
int openWith(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
             int& handle, int fallback) {
  HANDLE file = CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastError(fallback);
  handle = handleFor(file);
  return 0;
}

// What an open handle is. A reparse point is taken as a link, whatever
// its kind; a handle that is not a disk file (a device such as NUL, a
// pipe) is other, with an identity that matches no open file.
bool describe(HANDLE file, FileInfo& info) {
  info = FileInfo();
  if (GetFileType(file) != FILE_TYPE_DISK) {
    info.kind = FileKind::other;
    info.inode = ~uint64_t{0};
    return true;
  }
  BY_HANDLE_FILE_INFORMATION found;
  if (!GetFileInformationByHandle(file, &found)) return false;
  DWORD attributes = found.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    info.kind = FileKind::link;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    info.kind = FileKind::directory;
  }
  info.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.device = found.dwVolumeSerialNumber;
  info.inode = (static_cast<uint64_t>(found.nFileIndexHigh) << 32) | found.nFileIndexLow;
  info.size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  return true;
}

// What a name holds, from a handle that asks for no access, so that no
// sharing mode stands in the way; through links, or with openReparsePoint
// the entry itself. Where even that handle is refused, the attributes tell
// the kind and the identity matches no open file.
int infoByName(const std::string& path, bool openReparsePoint, FileInfo& info) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (openReparsePoint ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, flags, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    bool known = describe(file, info);
    CloseHandle(file);
    if (known) return 0;
  }
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastError(kFileNotFound);
  info = FileInfo();
  if (openReparsePoint && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    info.kind = FileKind::link;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    info.kind = FileKind::directory;
  }
  info.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.inode = ~uint64_t{0};
  return 0;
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
    failedCode = code;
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

int Win32Disk::stat(const std::string& path, FileInfo& info) {
  return infoByName(path, false, info);
}

int Win32Disk::entryInfo(const std::string& path, FileInfo& info) {
  return infoByName(path, true, info);
}

// Deleting is shared: the run deletes its input while it still holds it,
// after comparing the name's file with the one it read.
int Win32Disk::openRead(const std::string& path, int& handle) {
  return openWith(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, handle, kFileNotFound);
}

// With the right to delete through the handle when the file's rules give
// it; a file that another program holds without sharing deletion, or whose
// rules refuse it, is read as openRead reads it.
int Win32Disk::openToConsume(const std::string& path, int& handle) {
  int error = openWith(path, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, handle, kFileNotFound);
  if (error == kPathFileAccessError || error == kPermissionDenied) return openRead(path, handle);
  return error;
}

// The entry itself, a reparse point not followed; deleting is shared, so
// that the entry can be removed while the handle holds its lock.
int Win32Disk::openEntry(const std::string& path, int& handle) {
  return openWith(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT, handle, kFileNotFound);
}

// CREATE_NEW refuses any entry of that name, a link included. Windows has
// no permission bits and no groups: a new file takes the access rules of
// its directory, and is never read-only.
int Win32Disk::create(const std::string& path, uint32_t, uint32_t, int& handle) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    failedCode = code;
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return kPermissionDenied;
    return errorForWin32(code, kTooManyFiles);
  }
  handle = handleFor(file);
  return 0;
}

// A lock on the whole file, as far as a file can reach.
int Win32Disk::lock(int handle, bool exclusive) {
  OVERLAPPED from = {};
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(fileOf(handle), flags, 0, MAXDWORD, MAXDWORD, &from)) return 0;
  DWORD code = GetLastError();
  if (code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED) return 0;  // no locks here
  failedCode = code;
  return errorForWin32(code, kPermissionDenied);
}

int Win32Disk::handleInfo(int handle, FileInfo& info) {
  HANDLE file = fileOf(handle);
  if (file == nullptr || !describe(file, info)) return lastError(kDeviceIoError);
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
  if (n == size) return 0;
  failedCode = ERROR_DISK_FULL;
  return kDiskFull;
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

// A link to a directory is removed as a directory; neither kind of link
// takes what it leads to with it.
int Win32Disk::remove(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  bool directoryLink = attributes != INVALID_FILE_ATTRIBUTES &&
                       (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                       (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (!(directoryLink ? RemoveDirectoryA(path.c_str()) : DeleteFileA(path.c_str())))
    return lastError(kFileNotFound);
  return 0;
}

// MoveFileEx without MOVEFILE_REPLACE_EXISTING never replaces; a reparse
// point is moved as itself.
int Win32Disk::renameNoReplace(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), 0)) return 0;
  DWORD code = GetLastError();
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return kPermissionDenied;
  return errorForWin32(code, kFileNotFound);
}

// The file the handle holds is deleted, whatever name it has now: a file
// moved onto its old name is another file and stays. A handle opened
// without the right to delete is refused, and the caller does without.
int Win32Disk::removeOpened(int handle) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  if (SetFileInformationByHandle(fileOf(handle), FileDispositionInfo, &disposition,
                                 sizeof disposition)) {
    return 0;
  }
  DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_PARAMETER ||
      code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) {
    return kNotOffered;
  }
  return errorForWin32(code, kFileNotFound);
}

std::string_view Win32Disk::failureReason() {
  static char reason[256];
  return win32Reason(failedCode, reason, sizeof reason);
}

Disk& hostDisk() {
  static Win32Disk host;
  return host;
}
