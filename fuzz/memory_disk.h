// A disk held in memory for the fuzz targets: a tree of directories and
// files under "/", drives C: and D:, and open handles with file offsets as a
// POSIX host keeps them. Misuse of a handle by the file layer aborts, so the
// fuzzer reports it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "textio/disk.h"

class MemoryDisk : public Disk {
 public:
  // Empties the tree and makes the root directory.
  void reset();
  void addDirectory(const std::string& path);
  void addFile(const std::string& path, std::string bytes, bool readOnly = false);
  // The bytes of a file; nullptr when there is no such file.
  const std::string* contents(const std::string& path) const;
  size_t openHandles() const { return handles_.size(); }

  // The current directory of drive C: and of drive D:, whose root is "/d".
  std::string cDirectory = "/";
  std::string dDirectory = "/d";
  // Writes that would make a file larger than this come up short.
  size_t fileLimit = 64u << 20;

  int workingDirectory(std::string& path) override;
  int driveRoot(char drive, std::string& root) override;
  int driveDirectory(char drive, std::string& path) override;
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

 private:
  struct Node {
    bool directory = false;
    bool readOnly = false;
    std::string bytes;
    uint64_t inode = 0;
  };
  struct Handle {
    std::string path;
    bool writing = false;
    size_t offset = 0;
  };

  static std::string parentOf(const std::string& path);
  static std::string leafOf(const std::string& path);
  // What opening or creating the file at path answers about its directory.
  int checkParent(const std::string& path) const;
  Handle& handleFor(int handle);
  int open(const std::string& path, bool writing, int& handle);

  std::map<std::string, Node> nodes_;
  std::map<int, Handle> handles_;
  int nextHandle_ = 5;
  uint64_t nextInode_ = 1;
};
