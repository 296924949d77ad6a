// The host's file services, as the text file layer needs them. Paths are
// host paths. Every call answers 0 or the program's error number for what
// the host refused; the caller raises it at its own place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a directory entry is. A link is a symbolic link (on Windows any
// reparse point), seen as itself; everything that is neither a regular
// file, a directory nor a link (a FIFO, a socket, a device) is other.
enum class FileKind { regular, directory, link, other };

// The group of a file on a host without groups.
constexpr uint32_t kNoGroup = 0xFFFFFFFF;

// What a Disk call answers where the host does not offer it; never raised.
constexpr int kNotOffered = -1;

struct FileInfo {
  FileKind kind = FileKind::regular;
  bool readOnly = false;        // the owner may not write to it
  uint32_t permissions = 0666;  // the host's permission bits, where it has them
  uint32_t group = kNoGroup;    // the host's group of the file, where it has them
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
};

// Whether two infos describe the same file.
inline bool sameFile(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.inode == b.inode;
}

class Disk {
 public:
  virtual ~Disk() = default;

  // The working directory, the current directory of the current drive.
  virtual int workingDirectory(std::string& path) = 0;

  // Drives: the current one (an upper-case letter), the host path of a
  // drive's root (kDeviceUnavailable when the letter names no drive) and of
  // its current directory, below that root.
  virtual char currentDrive() = 0;
  virtual int driveRoot(char drive, std::string& root) = 0;
  virtual int driveDirectory(char drive, std::string& path) = 0;
  // What divides the parts of a host path.
  virtual char separator() = 0;
  virtual int listDirectory(const std::string& path, std::vector<std::string>& names) = 0;
  // What a path names, through links; and the entry itself, a link not
  // followed.
  virtual int stat(const std::string& path, FileInfo& info) = 0;
  virtual int entryInfo(const std::string& path, FileInfo& info) = 0;

  // Opens an existing file for reading, through links, without waiting for
  // anything (a FIFO opens at once); the caller looks at what it got. A
  // directory is refused (kPathFileAccessError), as reading it would be.
  virtual int openRead(const std::string& path, int& handle) = 0;
  // The same for a file that the run deletes once it is converted: where
  // the host can delete through the handle (removeOpened), the handle may.
  virtual int openToConsume(const std::string& path, int& handle) = 0;
  // Opens the entry itself for reading, never through a link (a link there
  // is kPermissionDenied) and without waiting: to test its locks before it
  // is removed.
  virtual int openEntry(const std::string& path, int& handle) = 0;
  // Creates a file under a name that nothing holds yet, not even a link
  // (else kPermissionDenied), and opens it for writing. The file gets these
  // permission bits, less what the host's defaults take away, where the
  // host has them. Where the host has groups and group is not kNoGroup, the
  // file is given that group before anything is written to it; where the
  // run may not give it, the file keeps no permission bits for its group.
  virtual int create(const std::string& path, uint32_t permissions, uint32_t group,
                     int& handle) = 0;
  // Locks an open file without waiting: shared to read it, exclusive to
  // write or remove it. A lock of another program that stands against it
  // is kPermissionDenied. A file system without locks locks nothing.
  virtual int lock(int handle, bool exclusive) = 0;
  virtual int handleInfo(int handle, FileInfo& info) = 0;

  virtual int read(int handle, char* buffer, size_t size, size_t& got) = 0;
  // A short write, a full disk included, answers kDiskFull.
  virtual int write(int handle, const char* buffer, size_t size) = 0;
  // Asks the host to start writing the bytes written so far out to the
  // disk, without waiting for it: the sync at the end then finds less to
  // do. A hint only; a host without it does nothing, and nothing fails.
  virtual void startWriteBack(int handle) = 0;
  // Makes the file's bytes, and its directory entry, survive a power loss.
  // A directory that cannot be opened or synced fails as the host says.
  virtual int sync(int handle, const std::string& directory) = 0;
  // Makes the entries of a directory, a removal among them, survive a power
  // loss. A host whose file system keeps its entries does nothing.
  virtual int syncDirectory(const std::string& directory) = 0;
  virtual int close(int handle) = 0;
  // Removes the entry: a link goes, not what it leads to.
  virtual int remove(const std::string& path) = 0;
  // Gives the entry at from (a link as itself) the name to, in the same
  // directory, where nothing holds that name yet (else kPermissionDenied).
  // kNotOffered where the host cannot rename without replacing.
  virtual int renameNoReplace(const std::string& from, const std::string& to) = 0;
  // Removes the name under which the file was opened (openToConsume), as
  // long as that name still names the file; a file moved onto the name
  // meanwhile stays. kNotOffered where the host cannot.
  virtual int removeOpened(int handle) = 0;

  // The host's own words for the failure that the last failed call above
  // answered: strerror's text on POSIX, FormatMessage's on Windows without
  // its closing period and line end. Empty while none failed. They take no
  // memory, so that a report without any can use them.
  virtual std::string_view failureReason() = 0;
};

// The disk the run uses: the one that main installed, the host's own, or a
// test's fake. Nothing may use it before one is installed.
Disk& disk();
void useDisk(Disk* replacement);
