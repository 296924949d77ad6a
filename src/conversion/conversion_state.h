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

// What the digest's own header says of its body: the character set its
// parts declare, and whether the body is read decoded from a transfer
// encoding.
struct DigestBody {
  std::string charset;  // empty: none to declare
  bool decoded = false;
  // Decoded from quoted-printable: a rule line of equals signs reads as its
  // encoded form did before.
  bool quotedPrintable = false;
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
  DigestBody body;
  float messageCount = 0;
  // A part counted so far has a header that names a subject, a sender or a
  // date: the digest holds a contained message.
  bool messageContained = false;
  HeaderScan headerScan;  // the working strings of startSubMessage
  ListReply listReply;
};
