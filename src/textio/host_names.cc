#include "textio/host_names.h"

#include <vector>

#include "textio/basic_error.h"
#include "textio/disk.h"
#include "textio/strings.h"

std::string joinHostPath(const std::string& directory, const std::string& name) {
  char separator = disk().separator();
  if (directory.empty() || directory.back() == separator) return directory + name;
  return directory + separator + name;
}

std::string findEntry(const std::string& directory, const std::string& part) {
  FileInfo info;
  if (disk().stat(joinHostPath(directory, part), info) == 0) return part;
  std::vector<std::string> names;
  if (disk().listDirectory(directory, names) != 0) return std::string();
  std::string wanted = upperCase(part);
  for (const std::string& name : names) {
    if (upperCase(name) == wanted) return name;
  }
  return std::string();
}

int findHostName(const ResolvedName& name, HostName& host) {
  host = HostName();
  std::string directory = name.root;
  if (name.parts.empty()) {  // the root itself
    host.directory = host.path = directory;
    host.exists = true;
    return 0;
  }
  for (size_t i = 0; i + 1 < name.parts.size(); ++i) {
    const NamePart& part = name.parts[i];
    std::string entry = part.host ? part.written : findEntry(directory, part.upper);
    if (entry.empty()) return kPathNotFound;
    directory = joinHostPath(directory, entry);
    FileInfo info;
    if (disk().stat(directory, info) != 0 || !info.isDirectory) return kPathNotFound;
  }
  const NamePart& last = name.parts.back();
  std::string entry = last.host ? last.written : findEntry(directory, last.upper);
  host.directory = directory;
  host.exists = !entry.empty();
  host.path = joinHostPath(directory, host.exists ? entry : last.written);
  return 0;
}
