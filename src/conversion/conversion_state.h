// The one record of a run, through which the passes hand values on.
#pragma once

#include <string>

#include "conversion/header_scan.h"

// The address of the list's reply lines, taken from listAddress once, when
// the first header block needs it.
struct ListReply {
  std::string address;
  bool known = false;
  bool holdsLineFeed = false;
};

struct ConversionState {
  bool reportMode = false;
  bool allFormats = false;  // "/ALL": the digest formats beyond the six separator lines
  std::string versionText;
  std::string inputPath;
  std::string destDir;
  std::string outputPath;
  std::string digestFrom;
  std::string digestSubject;
  std::string listAddress;
  std::string headerLine;  // carried from the digest header into the first header scan
  float messageCount = 0;
  // A part counted so far has a header that names a subject, a sender or a
  // date: the digest holds a contained message.
  bool messageContained = false;
  HeaderScan headerScan;  // the working strings of startSubMessage
  ListReply listReply;
};
