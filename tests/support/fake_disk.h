// An in-memory disk for the text file tests and the fuzz targets: host paths mapped to files and
// directories, a working directory, read-only files, device and inode
// identities, an optional capacity after which writes come up short, and a
// record of every read and write the file layer makes.
//
//   FakeDisk fake;
//   fake.addFile("/IN.TXT", "A\r\nB\r\n");
//   useDisk(&fake);   // ... and useDisk(nullptr) in TearDown
//
// By default it is a POSIX-like tree: one drive C: whose root is "/", parts
// divided by "/". A host with drive letters sets separatorChar to '\\' and
// gives each drive a root such as "C:\\".
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "textio/basic_error.h"
#include "textio/disk.h"

class FakeDisk : public Disk {
 public:
  struct Node {
    bool directory = false;
    bool readOnly = false;
    std::string bytes;
    uint64_t inode = 0;
  };

  // One system read: the size asked for and the bytes handed back.
  struct ReadCall {
    size_t asked;
    size_t got;
  };

  FakeDisk() { addDirectory("/"); }

  // The working directory, a host path such as "/home/mail": the current
  // directory of the current drive.
  std::string cwd = "/";
  char separatorChar = '/';
  std::map<char, std::string> drives = {{'C', "/"}};  // letter: host path of the root
  char drive = 'C';                                   // the current drive
  std::map<char, std::string> driveDirectories;       // of the other drives; else their root
  // When set, all files together hold at most this many bytes.
  std::optional<size_t> capacity;

  std::vector<ReadCall> reads;
  std::vector<size_t> writes;  // the size of each write
  int cuts = 0;
  // Each sync: the directory named and the file's bytes at that moment.
  std::vector<std::pair<std::string, std::string>> syncs;
  int syncError = 0;  // what a sync answers, when set
  int listError = 0;  // what listing a directory answers, when set

  void addDirectory(const std::string& path) {
    auto node = std::make_shared<Node>();
    node->directory = true;
    node->inode = nextInode_++;
    nodes_[path] = node;
  }

  void addFile(const std::string& path, const std::string& bytes, bool readOnly = false) {
    auto node = std::make_shared<Node>();
    node->bytes = bytes;
    node->readOnly = readOnly;
    node->inode = nextInode_++;
    nodes_[path] = node;
  }

  // A second name of an existing file (a hard link): same device and inode.
  void link(const std::string& existing, const std::string& path) {
    nodes_[path] = nodes_.at(existing);
  }

  bool exists(const std::string& path) const { return nodes_.count(path) != 0; }

  // The bytes of a file; empty when it does not exist.
  std::string contents(const std::string& path) const {
    auto it = nodes_.find(path);
    return it == nodes_.end() ? std::string() : it->second->bytes;
  }

  // The host paths of all files (not directories), in sorted order.
  std::vector<std::string> files() const {
    std::vector<std::string> result;
    for (const auto& [path, node] : nodes_) {
      if (!node->directory) result.push_back(path);
    }
    return result;
  }

  size_t openHandles() const { return handles_.size(); }

  // Disk
  int workingDirectory(std::string& path) override {
    path = cwd;
    return 0;
  }

  char currentDrive() override { return drive; }

  int driveRoot(char letter, std::string& root) override {
    auto it = drives.find(letter);
    if (it == drives.end()) return kDeviceUnavailable;
    root = it->second;
    return 0;
  }

  int driveDirectory(char letter, std::string& path) override {
    if (!drives.count(letter)) return kDeviceUnavailable;
    if (letter == drive) {
      path = cwd;
    } else if (driveDirectories.count(letter)) {
      path = driveDirectories[letter];
    } else {
      path = drives[letter];
    }
    return 0;
  }

  char separator() override { return separatorChar; }

  int listDirectory(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    if (listError) return listError;
    auto dir = nodes_.find(path);
    if (dir == nodes_.end() || !dir->second->directory) return kPathNotFound;
    std::string prefix =
        !path.empty() && path.back() == separatorChar ? path : path + separatorChar;
    for (const auto& [entry, node] : nodes_) {
      if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) continue;
      std::string name = entry.substr(prefix.size());
      if (name.find(separatorChar) == std::string::npos) names.push_back(name);
    }
    return 0;
  }

  int stat(const std::string& path, FileInfo& info) override {
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return kFileNotFound;
    info = infoOf(*it->second);
    return 0;
  }

  int openRead(const std::string& path, int& handle) override {
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return kFileNotFound;
    return openHandle(it->second, handle);
  }

  int openWrite(const std::string& path, int& handle) override {
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return kFileNotFound;
    if (it->second->directory || it->second->readOnly) return kPathFileAccessError;
    return openHandle(it->second, handle);
  }

  int create(const std::string& path, int& handle) override {
    if (nodes_.count(path)) return kPathFileAccessError;
    auto slash = path.find_last_of(separatorChar);
    if (slash == std::string::npos) return kPathNotFound;
    auto dir = nodes_.find(path.substr(0, slash));
    if (dir == nodes_.end()) dir = nodes_.find(path.substr(0, slash + 1));  // a root
    if (dir == nodes_.end() || !dir->second->directory) return kPathNotFound;
    addFile(path, "");
    return openHandle(nodes_[path], handle);
  }

  int handleInfo(int handle, FileInfo& info) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return kDeviceIoError;
    info = infoOf(*it->second.node);
    return 0;
  }

  int read(int handle, char* buffer, size_t size, size_t& got) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return kDeviceIoError;
    OpenHandle& open = it->second;
    const std::string& bytes = open.node->bytes;
    got = open.position < bytes.size() ? std::min(size, bytes.size() - open.position) : 0;
    bytes.copy(buffer, got, open.position);
    open.position += got;
    reads.push_back({size, got});
    return 0;
  }

  int write(int handle, const char* buffer, size_t size) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return kDeviceIoError;
    writes.push_back(size);
    OpenHandle& open = it->second;
    std::string& bytes = open.node->bytes;
    size_t fits = size;
    if (capacity) {
      size_t end = open.position + size;
      size_t growth = end > bytes.size() ? end - bytes.size() : 0;
      size_t used = usedBytes();
      size_t room = used < *capacity ? *capacity - used : 0;
      if (growth > room) fits = size - (growth - room);
    }
    if (bytes.size() < open.position + fits) bytes.resize(open.position + fits, '\0');
    bytes.replace(open.position, fits, buffer, fits);
    open.position += fits;
    return fits == size ? 0 : kDiskFull;
  }

  int cut(int handle) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return kDeviceIoError;
    it->second.node->bytes.clear();
    ++cuts;
    return 0;
  }

  int sync(int handle, const std::string& directory) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return kDeviceIoError;
    if (syncError) return syncError;
    syncs.emplace_back(directory, it->second.node->bytes);
    return 0;
  }

  int close(int handle) override { return handles_.erase(handle) ? 0 : kDeviceIoError; }

  int remove(const std::string& path) override {
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return kFileNotFound;
    if (it->second->directory) return kPathFileAccessError;
    nodes_.erase(it);
    return 0;
  }

 private:
  struct OpenHandle {
    std::shared_ptr<Node> node;
    size_t position = 0;
  };

  static FileInfo infoOf(const Node& node) {
    FileInfo info;
    info.isDirectory = node.directory;
    info.readOnly = node.readOnly;
    info.device = 1;
    info.inode = node.inode;
    return info;
  }

  int openHandle(const std::shared_ptr<Node>& node, int& handle) {
    handle = nextHandle_++;
    handles_[handle] = OpenHandle{node, 0};
    return 0;
  }

  size_t usedBytes() const {
    std::map<uint64_t, size_t> sizes;  // a linked file counts once
    for (const auto& [path, node] : nodes_) sizes[node->inode] = node->bytes.size();
    size_t used = 0;
    for (const auto& [inode, size] : sizes) used += size;
    return used;
  }

  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::map<int, OpenHandle> handles_;
  uint64_t nextInode_ = 100;
  int nextHandle_ = 1000;  // far from the host's own descriptors
};
