// How resolved DOS names find host files: a drive's root is the host path
// the disk gives for it, the parts of its current directory are taken as
// they are, and every other part is looked up in its host directory
// exactly, else ignoring ASCII case.
#pragma once

#include <string>

#include "textio/dos_names.h"

struct HostName {
  std::string directory;  // the host directory that holds the last part
  std::string path;       // the host path of the file
  bool exists = false;    // a host entry matched the last part
};

// Finds the host directory of the name's last part and that part in it.
// A directory part that does not exist, or is no directory, gives
// kPathNotFound, a directory that cannot be searched its host error; a
// missing last part is left to the caller (exists false,
// path named as the logic wrote it).
int findHostName(const ResolvedName& name, HostName& host);

// The host path of a name in a host directory, with the disk's separator.
std::string joinHostPath(const std::string& directory, const std::string& name);
