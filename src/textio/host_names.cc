#include "textio/host_names.h"

#include <algorithm>
#include <vector>

#include "dosrt/basic_error.h"
#include "dosrt/strings.h"
#include "textio/disk.h"

namespace {

// The entry of a host directory that a part names: exactly, else the first
// in sorted order that matches ignoring ASCII case; empty when none does.
// An entry is what the directory holds, a link too, whether or not it
// leads anywhere. The name is taken as the directory lists it: a host that
// ignores case itself finds the part as written, but the entry may be
// spelt otherwise, and a file that replaces it keeps that spelling. A
// directory that cannot be listed for another reason than its absence
// gives that error, unless the part was found in it all the same.
int findEntry(const std::string& directory, const std::string& part, std::string& entry) {
  entry.clear();
  FileInfo info;
  bool found = disk().entryInfo(joinHostPath(directory, part), info) == 0;
  std::vector<std::string> names;
  int error = disk().listDirectory(directory, names);
  if (found && (error || std::find(names.begin(), names.end(), part) != names.end())) {
    entry = part;
    return 0;
  }
  if (error == kFileNotFound || error == kPathNotFound) return 0;
  if (error) return error;  // no handle free, no permission: not a missing file
  std::string wanted = upperCase(part);
  for (const std::string& name : names) {
    if (upperCase(name) == wanted) {
      entry = name;
      return 0;
    }
  }
  if (found) entry = part;
  return 0;
}

}  // namespace

std::string joinHostPath(const std::string& directory, const std::string& name) {
  char separator = disk().separator();
  if (directory.empty() || directory.back() == separator) return directory + name;
  return directory + separator + name;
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
    std::string entry = part.written;
    if (!part.host) {
      if (int error = findEntry(directory, part.upper, entry)) return error;
    }
    if (entry.empty()) return kPathNotFound;
    directory = joinHostPath(directory, entry);
    FileInfo info;
    if (disk().stat(directory, info) != 0 || info.kind != FileKind::directory) return kPathNotFound;
  }
  const NamePart& last = name.parts.back();
  std::string entry = last.written;
  if (!last.host) {
    if (int error = findEntry(directory, last.upper, entry)) return error;
  }
  host.directory = directory;
  host.exists = !entry.empty();
  host.path = joinHostPath(directory, host.exists ? entry : last.written);
  return 0;
}
