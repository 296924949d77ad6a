/*
 * Keeps a whole disk in two maps, nodes by full path and handles by number. A handle stores its
 * path, write permission and offset rather than a node, so reads and writes look the node up again
 * each time. Expected failures come back as error codes with 0 for success, while an unknown
 * handle number ends the process.
 */
#include "memory_disk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "textio/basic_error.h"

void MemoryDisk::reset() {
  nodes_.clear();
  handles_.clear();
  nextHandle_ = 5;
  nextInode_ = 1;
  // Needed before any create in the root, since checkParent looks "/" up as a node. "/d" is not
  // made here, so D: has no root node until addDirectory adds one.
  addDirectory("/");
}

void MemoryDisk::addDirectory(const std::string& path) {
  Node& node = nodes_[path];
  node.directory = true;
  node.inode = nextInode_++;
}

void MemoryDisk::addFile(const std::string& path, std::string bytes, bool readOnly) {
  // An existing path is overwritten and gets a new inode. The parent is not checked here; only
  // create does that.
  Node& node = nodes_[path];
  node.directory = false;
  node.readOnly = readOnly;
  node.bytes = std::move(bytes);
  node.inode = nextInode_++;
}

const std::string* MemoryDisk::contents(const std::string& path) const {
  auto it = nodes_.find(path);
  if (it == nodes_.end() || it->second.directory) return nullptr;
  // Points into the node itself, so later writes show through it and removing the file or calling
  // reset invalidates it.
  return &it->second.bytes;
}

std::string MemoryDisk::parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // "/a.txt" has its slash at 0 and yields "/", where substr would give an empty string;
  // "/d/a.txt" yields "/d".
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string MemoryDisk::leafOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int MemoryDisk::checkParent(const std::string& path) const {
  auto it = nodes_.find(parentOf(path));
  if (it == nodes_.end()) return kFileNotFound;
  if (!it->second.directory) return kPathNotFound;
  return 0;
}

MemoryDisk::Handle& MemoryDisk::handleFor(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    std::fprintf(stderr, "MemoryDisk: handle %d is not open\n", handle);
    std::abort();
  }
  return it->second;
}

int MemoryDisk::workingDirectory(std::string& path) {
  path = cDirectory;
  return 0;
}

int MemoryDisk::driveRoot(char drive, std::string& root) {
  if (drive == 'C') {
    root = "/";
    return 0;
  }
  if (drive == 'D') {
    root = "/d";
    return 0;
  }
  return kDeviceUnavailable;
}

int MemoryDisk::driveDirectory(char drive, std::string& path) {
  if (drive == 'C') return workingDirectory(path);
  if (drive == 'D') {
    path = dDirectory;
    return 0;
  }
  return kDeviceUnavailable;
}

int MemoryDisk::listDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return kPathNotFound;
  if (!it->second.directory) return kPathNotFound;
  for (const auto& [name, node] : nodes_) {
    // Only direct children pass: for "/d", "/d/x" is listed but "/d/x/y" has the parent "/d/x".
    // The root is excluded because parentOf("/") is "/" again.
    if (name != "/" && name != path && parentOf(name) == path) names.push_back(leafOf(name));
  }
  return 0;
}

int MemoryDisk::stat(const std::string& path, FileInfo& info) {
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return kFileNotFound;
  info.isDirectory = it->second.directory;
  info.readOnly = it->second.readOnly;
  // One device for both drives, so the inode alone tells nodes apart.
  info.device = 1;
  info.inode = it->second.inode;
  return 0;
}

int MemoryDisk::open(const std::string& path, bool writing, int& handle) {
  auto it = nodes_.find(path);
  // A problem with the parent directory takes precedence over the missing file.
  if (it == nodes_.end()) return checkParent(path) ? checkParent(path) : kFileNotFound;
  if (writing && it->second.directory) return kPathFileAccessError;
  if (writing && it->second.readOnly) return kPathFileAccessError;
  handle = nextHandle_++;
  handles_[handle] = Handle{path, writing, 0};
  return 0;
}

int MemoryDisk::openRead(const std::string& path, int& handle) { return open(path, false, handle); }

int MemoryDisk::openWrite(const std::string& path, int& handle) { return open(path, true, handle); }

int MemoryDisk::create(const std::string& path, int& handle) {
  if (nodes_.count(path)) return kTooManyFiles;  // as the host answers an existing name
  if (int error = checkParent(path)) return error;
  addFile(path, std::string());
  return open(path, true, handle);
}

int MemoryDisk::handleInfo(int handle, FileInfo& info) {
  return stat(handleFor(handle).path, info);
}

int MemoryDisk::read(int handle, char* buffer, size_t size, size_t& got) {
  Handle& open = handleFor(handle);
  Node& node = nodes_.at(open.path);
  if (node.directory) return kPathFileAccessError;
  got = 0;
  // At or past the end got stays 0 and the call still succeeds, which is how end of file shows.
  if (open.offset < node.bytes.size()) got = std::min(size, node.bytes.size() - open.offset);
  std::memcpy(buffer, node.bytes.data() + open.offset, got);
  open.offset += got;
  return 0;
}

int MemoryDisk::write(int handle, const char* buffer, size_t size) {
  Handle& open = handleFor(handle);
  if (!open.writing) return kPathFileAccessError;
  Node& node = nodes_.at(open.path);
  // Refused whole, with nothing stored: at limit 10 and offset 8, 3 bytes fail and 2 fit.
  if (open.offset + size > fileLimit) return kDiskFull;
  // Growing first keeps replace within the string. It also fills a gap with zero bytes when the
  // offset lies past the end, as after cut.
  if (node.bytes.size() < open.offset + size) node.bytes.resize(open.offset + size);
  node.bytes.replace(open.offset, size, buffer, size);
  open.offset += size;
  return 0;
}

int MemoryDisk::cut(int handle) {
  Handle& open = handleFor(handle);
  if (!open.writing) return kPathFileAccessError;
  // The offset stays: after a cut at offset 4, writing 2 bytes gives a size of 6.
  nodes_.at(open.path).bytes.clear();
  return 0;
}

int MemoryDisk::sync(int handle, const std::string&) {
  handleFor(handle);
  return 0;
}

int MemoryDisk::close(int handle) {
  // Makes a second close abort, where erase alone would pass silently.
  handleFor(handle);
  handles_.erase(handle);
  return 0;
}

int MemoryDisk::remove(const std::string& path) {
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return kFileNotFound;
  if (it->second.directory) return kPathFileAccessError;
  nodes_.erase(it);
  return 0;
}
