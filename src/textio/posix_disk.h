// The file services of a POSIX host.
#pragma once

#include "textio/disk.h"

class PosixDisk : public Disk {
 public:
  int workingDirectory(std::string& path) override;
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
};

// The program's error number for a host errno; fallback where the host's
// answer names nothing the program knows.
int errorForErrno(int err, int fallback);
