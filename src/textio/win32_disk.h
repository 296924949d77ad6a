// The file services of a Windows host: its own drives, its own current
// drive and directories, names as the system compares them.
#pragma once

#include <cstdint>

#include "textio/disk.h"

class Win32Disk : public Disk {
 public:
  int workingDirectory(std::string& path) override;
  char currentDrive() override;
  int driveRoot(char drive, std::string& root) override;
  int driveDirectory(char drive, std::string& path) override;
  char separator() override { return '\\'; }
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

// The program's error number for a Win32 error code; fallback where the
// code names nothing the program knows.
int errorForWin32(uint32_t code, int fallback);
