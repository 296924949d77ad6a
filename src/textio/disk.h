// The host's file services, as the text file layer needs them. Paths are
// host paths. Every call answers 0 or the program's error number for what
// the host refused; the caller raises it at its own place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FileInfo {
  bool isDirectory = false;
  bool readOnly = false;  // the owner may not write to it
  uint64_t device = 0;
  uint64_t inode = 0;
};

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
  virtual int stat(const std::string& path, FileInfo& info) = 0;

  // Opens an existing file for reading, or for writing without cutting it.
  virtual int openRead(const std::string& path, int& handle) = 0;
  virtual int openWrite(const std::string& path, int& handle) = 0;
  // Creates a file that does not exist yet and opens it for writing.
  virtual int create(const std::string& path, int& handle) = 0;
  virtual int handleInfo(int handle, FileInfo& info) = 0;

  virtual int read(int handle, char* buffer, size_t size, size_t& got) = 0;
  // A short write, a full disk included, answers kDiskFull.
  virtual int write(int handle, const char* buffer, size_t size) = 0;
  virtual int cut(int handle) = 0;
  // Makes the file's bytes, and its directory entry, survive a power loss.
  virtual int sync(int handle, const std::string& directory) = 0;
  virtual int close(int handle) = 0;
  virtual int remove(const std::string& path) = 0;
};

// The disk the run uses; the host's own unless a test put another in place.
Disk& disk();
void useDisk(Disk* replacement);
