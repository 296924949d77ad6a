// How resolved DOS names find host files: drive C: is the host's root, the
// working directory is taken as it is, and every other part is looked up in
// its host directory exactly, else ignoring ASCII case.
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

// The entry of a host directory that a part names: exactly, else the first
// in sorted order that matches ignoring ASCII case; empty when none does.
// A directory that cannot be listed for another reason than its absence
// gives that error.
int findEntry(const std::string& directory, const std::string& part, std::string& entry);

std::string joinHostPath(const std::string& directory, const std::string& name);
