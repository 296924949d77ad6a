// The one record of a run, through which the passes hand values on.
#pragma once

#include <array>
#include <string>

#include "conversion/header_scan.h"

// A line of the program's own made once a run, its line end included, in
// room of a fixed size: copied whole, a copy of a known size, it needs no
// call. Size 0: not made, as it would not fit.
struct MadeLine {
  std::array<char, 64> bytes{};
  size_t size = 0;
};

// The address of the list's reply lines, taken from listAddress once, when
// the first header block needs it, and the block's two lines that name it,
// "Reply-To: " and "Reply to List: mailto:" with the address, made with the
// line end of the output's form then.
struct ListReply {
  std::string address;
  bool known = false;
  // The bytes the list's lines may add to a header block: the address
  // twice, the made lines' room; past TextOutput::kRoom when the address
  // holds an LF, so that such a block goes line by line.
  size_t blockBytes = 0;
  MadeLine replyTo;
  MadeLine replyToList;
  bool madeWithLineFeed = false;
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
