// The one record of a run, through which the passes hand values on.
#pragma once

#include <string>

struct ConversionState {
  bool reportMode = false;
  std::string versionText;
  std::string inputPath;
  std::string destDir;
  std::string outputPath;
  std::string digestFrom;
  std::string digestSubject;
  std::string listAddress;
  std::string headerLine;  // carried from the digest header into the first header scan
  float messageCount = 0;
};
