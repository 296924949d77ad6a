// An in-memory disk for the text file tests and the fuzz targets: host paths mapped to files,
// directories, symbolic links and other entries (FIFOs, devices), a working directory, permission
// bits and read-only files, device and inode identities, locks held by other programs, an
// optional capacity after which writes come up short, a record of every read and write the file
// layer makes, and a hook that runs before each call (where a test changes the disk under the
// run, as another program would between two of its calls).
//
//   FakeDisk fake;
//   fake.addFile("/IN.TXT", "A\r\nB\r\n");
//   useDisk(&fake);   // ... and useDisk(nullptr) in TearDown
//
// By default it is a POSIX-like tree: one drive C: whose root is "/", parts
// divided by "/". A host with drive letters sets separatorChar to '\\' and
// gives each drive a root such as "C:\\".
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dosrt/basic_error.h"
#include "textio/disk.h"

class FakeDisk : public Disk {
 public:
  enum class Lock { none, shared, exclusive };

  struct Node {
    FileKind kind = FileKind::regular;
    bool readOnly = false;
    uint32_t permissions = 0644;
    std::string bytes;
    std::string target;           // of a link: the host path it leads to
    Lock otherLock = Lock::none;  // held by another program
    uint64_t inode = 0;
    uint32_t group = 100;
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

  // What the host's defaults take from the permission bits of a new file.
  uint32_t umask = 022;
  // The group a new file gets, and the groups the run may give a file.
  uint32_t newFileGroup = 100;
  std::vector<uint32_t> ownGroups = {100};
  // Whether the host renames without replacing (renameNoReplace), and
  // whether it removes a file through its handle (removeOpened); by
  // default as the POSIX and the Windows host do.
  bool renamesWithoutReplacing = true;
  std::optional<bool> removesThroughHandles;
  // Each syncDirectory: the directory named.
  std::vector<std::string> directorySyncs;

  std::vector<ReadCall> reads;
  std::vector<size_t> writes;  // the size of each write
  // The file's size at each start of write-back.
  std::vector<size_t> writeBacks;
  // Each sync: the directory named and the file's bytes at that moment.
  std::vector<std::pair<std::string, std::string>> syncs;
  int syncError = 0;  // what a sync answers, when set
  int listError = 0;  // what listing a directory answers, when set
  // Every path opened, by any of the three kinds of opening.
  std::vector<std::string> opened;
  // Runs before each call, with its name ("stat", "entryInfo", "openRead",
  // "openEntry", "create", "lock", "remove", ...) and the path it names
  // (for a call on a handle, the path the handle was opened under).
  std::function<void(const std::string& call, const std::string& path)> before;

  void addDirectory(const std::string& path) {
    auto node = std::make_shared<Node>();
    node->kind = FileKind::directory;
    node->permissions = 0755;
    node->inode = nextInode_++;
    nodes_[path] = node;
  }

  void addFile(const std::string& path, const std::string& bytes, bool readOnly = false) {
    auto node = std::make_shared<Node>();
    node->bytes = bytes;
    node->readOnly = readOnly;
    node->permissions = readOnly ? 0444 : 0644;
    node->inode = nextInode_++;
    nodes_[path] = node;
  }

  // A symbolic link to a host path, which need not exist.
  void addLink(const std::string& path, const std::string& target) {
    auto node = std::make_shared<Node>();
    node->kind = FileKind::link;
    node->permissions = 0777;
    node->target = target;
    node->inode = nextInode_++;
    nodes_[path] = node;
  }

  // An entry that is neither a file, a directory nor a link: a FIFO, a
  // socket or a device.
  void addOther(const std::string& path) {
    auto node = std::make_shared<Node>();
    node->kind = FileKind::other;
    node->inode = nextInode_++;
    nodes_[path] = node;
  }

  // A second name of an existing entry (a hard link): same device and inode.
  void link(const std::string& existing, const std::string& path) {
    nodes_[path] = nodes_.at(existing);
  }

  // Moves an entry onto another name, replacing what was there.
  void rename(const std::string& from, const std::string& to) {
    nodes_[to] = nodes_.at(from);
    nodes_.erase(from);
  }

  void erase(const std::string& path) { nodes_.erase(path); }

  bool exists(const std::string& path) const { return nodes_.count(path) != 0; }

  // The entry of a path, to look at or to change (its permissions, the
  // lock another program holds on it).
  Node& entry(const std::string& path) { return *nodes_.at(path); }

  // The bytes of a file; empty when it does not exist.
  std::string contents(const std::string& path) const {
    auto it = nodes_.find(path);
    return it == nodes_.end() ? std::string() : it->second->bytes;
  }

  // The host paths of all entries but directories, in sorted order.
  std::vector<std::string> files() const {
    std::vector<std::string> result;
    for (const auto& [path, node] : nodes_) {
      if (node->kind != FileKind::directory) result.push_back(path);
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
    call("listDirectory", path);
    if (listError) return listError;
    auto dir = nodes_.find(path);
    if (dir == nodes_.end() || dir->second->kind != FileKind::directory) return kPathNotFound;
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
    call("stat", path);
    std::shared_ptr<Node> node = followed(path);
    if (!node) return kFileNotFound;
    info = infoOf(*node);
    return 0;
  }

  int entryInfo(const std::string& path, FileInfo& info) override {
    call("entryInfo", path);
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return kFileNotFound;
    info = infoOf(*it->second);
    return 0;
  }

  int openRead(const std::string& path, int& handle) override {
    call("openRead", path);
    std::shared_ptr<Node> node = followed(path);
    if (!node) return kFileNotFound;
    if (node->kind == FileKind::directory) return kPathFileAccessError;
    return openHandle(node, path, handle);
  }

  int openToConsume(const std::string& path, int& handle) override {
    call("openToConsume", path);
    std::shared_ptr<Node> node = followed(path);
    if (!node) return kFileNotFound;
    return openHandle(node, path, handle);
  }

  int openEntry(const std::string& path, int& handle) override {
    call("openEntry", path);
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return kFileNotFound;
    if (it->second->kind == FileKind::link) return kPermissionDenied;
    return openHandle(it->second, path, handle);
  }

  int create(const std::string& path, uint32_t permissions, uint32_t group, int& handle) override {
    call("create", path);
    if (nodes_.count(path)) return kPermissionDenied;
    auto slash = path.find_last_of(separatorChar);
    if (slash == std::string::npos) return kPathNotFound;
    auto dir = nodes_.find(path.substr(0, slash));
    if (dir == nodes_.end()) dir = nodes_.find(path.substr(0, slash + 1));  // a root
    if (dir == nodes_.end() || dir->second->kind != FileKind::directory) return kPathNotFound;
    addFile(path, "");
    Node& made = *nodes_[path];
    made.permissions = permissions & 0777 & ~umask;
    made.group = newFileGroup;
    if (group != kNoGroup && group != made.group) {
      bool may = std::find(ownGroups.begin(), ownGroups.end(), group) != ownGroups.end();
      if (may) {
        made.group = group;
      } else {
        made.permissions &= 0707;
      }
    }
    return openHandle(nodes_[path], path, handle);
  }

  // As flock: a lock stands against the locks of other programs and
  // against those of the run's other handles of the same file.
  int lock(int handle, bool exclusive) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return kDeviceIoError;
    call("lock", it->second.path);
    const Node* node = it->second.node.get();
    auto against = [exclusive](Lock held) {
      return held == Lock::exclusive || (exclusive && held == Lock::shared);
    };
    if (against(node->otherLock)) return kPermissionDenied;
    for (const auto& [other, open] : handles_) {
      if (other != handle && open.node.get() == node && against(open.lock)) {
        return kPermissionDenied;
      }
    }
    it->second.lock = exclusive ? Lock::exclusive : Lock::shared;
    return 0;
  }

  int handleInfo(int handle, FileInfo& info) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return kDeviceIoError;
    call("handleInfo", it->second.path);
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

  void startWriteBack(int handle) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return;
    call("startWriteBack", it->second.path);
    writeBacks.push_back(it->second.node->bytes.size());
  }

  int sync(int handle, const std::string& directory) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return kDeviceIoError;
    call("sync", it->second.path);
    if (syncError) return syncError;
    syncs.emplace_back(directory, it->second.node->bytes);
    return 0;
  }

  int syncDirectory(const std::string& directory) override {
    call("syncDirectory", directory);
    directorySyncs.push_back(directory);
    return 0;
  }

  int close(int handle) override { return handles_.erase(handle) ? 0 : kDeviceIoError; }

  int remove(const std::string& path) override {
    call("remove", path);
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return kFileNotFound;
    if (it->second->kind == FileKind::directory) return kPathFileAccessError;
    nodes_.erase(it);
    return 0;
  }

  int renameNoReplace(const std::string& from, const std::string& to) override {
    call("renameNoReplace", from);
    if (!renamesWithoutReplacing) return kNotOffered;
    if (!nodes_.count(from)) return kFileNotFound;
    if (nodes_.count(to)) return kPermissionDenied;
    rename(from, to);
    return 0;
  }

  // As the Windows host: the name the handle was opened under goes while it
  // holds the handle's file.
  int removeOpened(int handle) override {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return kDeviceIoError;
    call("removeOpened", it->second.path);
    if (!removesThroughHandles.value_or(separatorChar == '\\')) return kNotOffered;
    auto named = nodes_.find(it->second.path);
    if (named != nodes_.end() && named->second == it->second.node) nodes_.erase(named);
    return 0;
  }

  // A disk held in memory has no host words for its failures.
  std::string_view failureReason() override { return {}; }

 private:
  struct OpenHandle {
    std::shared_ptr<Node> node;
    std::string path;
    size_t position = 0;
    Lock lock = Lock::none;
  };

  void call(const char* name, const std::string& path) {
    if (before) before(name, path);
  }

  // What a path leads to through links; null when nothing does.
  std::shared_ptr<Node> followed(const std::string& path) const {
    std::string at = path;
    for (int hops = 0; hops < 8; ++hops) {
      auto it = nodes_.find(at);
      if (it == nodes_.end()) return nullptr;
      if (it->second->kind != FileKind::link) return it->second;
      at = it->second->target;
    }
    return nullptr;
  }

  static FileInfo infoOf(const Node& node) {
    FileInfo info;
    info.kind = node.kind;
    info.readOnly = node.readOnly;
    info.permissions = node.permissions;
    info.group = node.group;
    info.device = 1;
    info.inode = node.inode;
    info.size = node.bytes.size();
    return info;
  }

  int openHandle(const std::shared_ptr<Node>& node, const std::string& path, int& handle) {
    opened.push_back(path);
    handle = nextHandle_++;
    handles_[handle] = OpenHandle{node, path};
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
