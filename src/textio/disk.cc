#include "textio/disk.h"

#include "textio/basic_error.h"

int Disk::driveRoot(char drive, std::string& root) {
  if (drive != 'C') return kDeviceUnavailable;
  root.assign(1, '/');
  return 0;
}

int Disk::driveDirectory(char drive, std::string& path) {
  if (drive != 'C') return kDeviceUnavailable;
  return workingDirectory(path);
}
