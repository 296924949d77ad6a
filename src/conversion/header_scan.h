// The header scan of a contained message: the lines after a division, up
// to the first empty one, read for a subject, a sender and a date, and
// with every format on for the fields that a reply threads by. Each line
// is taken by the procedure of its key; the made-up header block is
// written from what the scan found (sub_message.cc).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/header_key.h"
#include "textio/kept_text.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

struct ConversionState;

// The bare address of an address field: what stands between its first "<"
// and the next ">", else the whole field. A view of the field.
std::string_view extractAddress(std::string_view field);

constexpr std::string_view kUnknownSubject = "(unknown)";
constexpr std::string_view kUnknownSender = "?";

// A header field that the made-up block writes as it was read: its key
// line without the leading blanks, then the lines that fold it, one after
// another without line ends, and where each of them ends. No line when
// the field was not found.
struct FieldLines {
  std::string lines;
  std::vector<size_t> ends;
};

// The values a scan has found for one contained message; a value that is
// still its starting one counts as not found.
struct SubMessageHeader {
  KeptText subject{kUnknownSubject, {}};
  KeptText sender{kUnknownSender, {}};
  KeptText date;
  // With every format on: the fields that thread a reply to the message,
  // and whether any of them was found. Most messages hold none, and the
  // block then has none of their lines to look at.
  FieldLines messageId;
  FieldLines inReplyTo;
  FieldLines references;
  bool threaded = false;
};

// With every digest format on, a division may hand the header scan that
// follows it a line it read: a header line, which is the scan's first line,
// or a topic line, whose title is the subject the scan starts from.
enum class Handover { nothing, headerLine, topicTitle };

// One header scan. It lives in the run's state, so that its strings keep
// their storage from one message to the next; scanHeader sets it up anew
// for each message.
struct HeaderScan {
  SubMessageHeader found;
  // The line the scan stands on, and the one before it, which a "*****"
  // line writes out.
  std::string_view line;
  KeptText previousLine;
  // What the last line set: the value that a folded line continues, or,
  // while there is none, the field that it goes on, if any.
  KeptText* unfolding = nullptr;
  FieldLines* continuing = nullptr;
  // With every format on, whether the subject may still take one line
  // without a blank before it: set by the subject's line, cleared by that
  // one line. It counts only while the subject is the value that folds.
  bool subjectTakesUnindentedLine = false;
  bool keyFound = false;  // a line of the scan matched a key
  // Whether a value may hold an LF, and so a place where the boundary
  // follows it: only then are the made-up lines searched for one.
  bool valuesMayHoldLineFeed = false;
  // The lines the scan read while none of them matched a key, one after
  // another without line ends, and where each of them ends; heldFull when
  // the next would have made them pass a string's length.
  std::string heldLines;
  std::vector<size_t> heldLineEnds;
  bool heldFull = false;
  // What the division before the message hands the scan: the header line,
  // or the topic line's title without its leading blanks.
  Handover handover = Handover::nothing;
  std::string handedText;
};

// Scans the header of the next message, from state.headerLine, the line on
// which the digest header or the scan before ended, up to the first empty
// line or the end of the input; the scan stands on the line it ended on.
// Only a "*****" line writes anything.
void scanHeader(HeaderScan& scan, const ConversionState& state, TextInput& input,
                TextOutput& output);

// Writes the held lines back as they stood, one line each.
void writeHeldLines(const HeaderScan& scan, TextOutput& output);
