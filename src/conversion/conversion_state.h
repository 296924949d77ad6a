// The one record of a run, through which the passes hand values on.
#pragma once

#include <string>
#include <vector>

// With every digest format on, a division may hand the header scan that
// follows it a line it read: a header line, which is the scan's first line,
// or a topic line, whose title is the subject the scan starts from.
enum class Handover { nothing, headerLine, topicTitle };

// The working strings of the header scan of a contained message. They live
// as long as the run, so that their storage is reused from one message to
// the next.
struct SubMessageHeader {
  // Where the values the scan finds, and the line before the one it stands
  // on, are kept when the input's buffer moves the lines they were read in.
  std::string subjectText;
  std::string senderText;
  std::string dateText;
  std::string previousText;
  // The lines the scan read while none of them matched a key, one after
  // another without line ends, and where each of them ends.
  std::string heldLines;
  std::vector<size_t> heldLineEnds;
  // What the division before the message hands the scan: the header line,
  // or the topic line's title without its leading blanks.
  Handover handover = Handover::nothing;
  std::string handedText;
  // The address of the list's reply lines, taken from listAddress once,
  // and the pieces of the header block that hold it, made once with the
  // output's line ends.
  std::string listReply;
  bool listReplyKnown = false;
  bool listReplyHoldsLineFeed = false;
  std::string replyToPiece;      // "Reply-To: " listReply, its line end, "From: "
  std::string replyToListPiece;  // a line end, "Reply to List: mailto:" listReply, two line ends
  bool piecesEndInLineFeed = false;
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
  SubMessageHeader subMessage;  // the working strings of startSubMessage
};
