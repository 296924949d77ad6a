#include "conversion/header_scan.h"

#include <algorithm>

#include "conversion/conversion_state.h"
#include "conversion/envelope.h"
#include "dosrt/strings.h"

namespace {

// What trimLeft gives, without a copy.
inline std::string_view withoutLeadingBlanks(std::string_view line) {
  size_t first = 0;
  while (first < line.size() && line[first] == ' ') ++first;
  return line.substr(first);
}

// What midPart(line, start) gives, without a copy.
inline std::string_view from(std::string_view line, size_t start) {
  return line.substr(std::min(start - 1, line.size()));
}

inline void forgetField(FieldLines& field) {
  field.lines.clear();
  field.ends.clear();
}

// The values back at their starting ones; their stores keep their storage.
inline void resetValues(SubMessageHeader& found) {
  found.subject.view = kUnknownSubject;
  found.sender.view = kUnknownSender;
  found.date.view = {};
  if (found.threaded) {
    forgetField(found.messageId);
    forgetField(found.inReplyTo);
    forgetField(found.references);
    found.threaded = false;
  }
}

inline void dropHeldLines(HeaderScan& scan) {
  scan.heldLines.clear();
  scan.heldLineEnds.clear();
}

// Holds a line that the scan read while no line matched a key: when none
// does, the lines are no header but text, and are written back after the
// header block as they stood. False, and nothing held, when the line would
// make them pass a string's length.
inline bool holdLine(HeaderScan& scan, std::string_view line) {
  if (scan.heldLines.size() + line.size() > kMaxStringLength) return false;
  scan.heldLines.append(line);
  scan.heldLineEnds.push_back(scan.heldLines.size());
  return true;
}

// A line with a key: what an earlier line held is no text after all, and
// a folded line after this one continues the value it set, if any.
inline void keyMatched(HeaderScan& scan, KeptText* value) {
  scan.unfolding = value;
  scan.keyFound = true;
  dropHeldLines(scan);
}

// A key's value: what follows the key's bytes (counted from 1, as midPart
// does), without leading blanks. A later line with the same key replaces
// it.
inline void takeValue(HeaderScan& scan, KeptText& value, std::string_view trimmedLine,
                      size_t valueStart) {
  value.view = withoutLeadingBlanks(from(trimmedLine, valueStart));
  keyMatched(scan, &value);
}

// "subje": what follows the eight bytes of "Subject:". With every format
// on, one line after it that lost the blank of its fold may continue it
// (takeOtherLine).
inline void takeSubject(HeaderScan& scan, std::string_view trimmedLine, bool allFormats) {
  takeValue(scan, scan.found.subject, trimmedLine, 9);
  scan.subjectTakesUnindentedLine = allFormats;
}

// "date:": what follows "Date:".
inline void takeDate(HeaderScan& scan, std::string_view trimmedLine) {
  takeValue(scan, scan.found.date, trimmedLine, 6);
}

// "from:": what follows "From:".
inline void takeFrom(HeaderScan& scan, std::string_view trimmedLine) {
  takeValue(scan, scan.found.sender, trimmedLine, 6);
}

// "posted by:", with every format on: the sender of a Yahoo Groups
// message.
inline void takePostedBy(HeaderScan& scan, std::string_view trimmedLine) {
  takeValue(scan, scan.found.sender, trimmedLine, 11);
}

// "message-id:", "in-reply-to:" and "references:", with every format on:
// the field as it stands, its key line without the leading blanks, for the
// header block, where a reply finds the message it answers. A later line
// with the same key replaces it.
inline void takeField(HeaderScan& scan, FieldLines& field, std::string_view trimmedLine) {
  copyText(field.lines, trimmedLine);
  field.ends.assign(1, field.lines.size());
  scan.found.threaded = true;
  keyMatched(scan, nullptr);
  scan.continuing = &field;
}

// "*****": the values found so far are dropped, and the line before and
// this one go into a header of the list's own.
inline void takeStarLine(HeaderScan& scan, const ConversionState& state, TextOutput& output) {
  resetValues(scan.found);
  copyInputLine(output, "From: ", state.listAddress);
  copyInputLine(output, "Subject: ", scan.previousLine.view);
  output.writeLine("Date : 31 Dec 2099 00:00:00 +0000");
  output.writeLine("");
  copyInputLine(output, scan.previousLine.view);
  copyInputLine(output, scan.line);
  keyMatched(scan, nullptr);
  scan.continuing = nullptr;
}

// With every format on, a line of no key that the last line may still
// take: a folded line goes on the field it set as a line of its own, and
// one line that continuesSubject joins the subject after a blank (a folded
// line may still follow it). True when the line was taken.
inline bool takeFurtherLine(HeaderScan& scan) {
  if (scan.unfolding == nullptr && scan.continuing != nullptr && isFoldedLine(scan.line)) {
    FieldLines& field = *scan.continuing;
    field.lines = join({field.lines, scan.line});
    field.ends.push_back(field.lines.size());
    return true;
  }
  scan.continuing = nullptr;
  if (scan.subjectTakesUnindentedLine && scan.unfolding == &scan.found.subject &&
      continuesSubject(scan.line)) {
    KeptText& subject = scan.found.subject;
    subject.store = join({subject.view, " ", scan.line});
    subject.view = subject.store;
    scan.subjectTakesUnindentedLine = false;
    return true;
  }
  return false;
}

// No key: a folded line continues the value that the last line set,
// unfolded as mail readers do (the leading blank or tab stays), or with
// every format on the line may be taken further; any other line is held
// while no key has been found. False when it cannot be held.
inline bool takeOtherLine(HeaderScan& scan, bool allFormats, bool read) {
  if (scan.unfolding != nullptr && isFoldedLine(scan.line)) {
    KeptText& value = *scan.unfolding;
    value.store = join({value.view, scan.line});
    value.view = value.store;
    return true;
  }
  if (allFormats && takeFurtherLine(scan)) return true;
  scan.unfolding = nullptr;
  if (read && !scan.keyFound && !scan.line.empty() && !holdLine(scan, scan.line)) {
    scan.heldFull = true;
    return false;
  }
  return true;
}

}  // namespace

HeaderKey keyOfEveryFormat(std::string_view trimmedLine) {
  auto keyIf = [&](std::string_view text, HeaderKey key) {
    return startsWithKey(trimmedLine, text) ? key : HeaderKey::none;
  };
  switch (lowerAscii(trimmedLine[0])) {
    case 'p':
      return keyIf("posted by:", HeaderKey::postedBy);
    case 'm':
      return keyIf("message-id:", HeaderKey::messageId);
    case 'i':
      return keyIf("in-reply-to:", HeaderKey::inReplyTo);
    case 'r':
      return keyIf("references:", HeaderKey::references);
    default:
      return HeaderKey::none;
  }
}

bool isHeaderLine(std::string_view line) {
  std::string_view trimmedLine = withoutLeadingBlanks(line);
  return startsWithKey(trimmedLine, "subje") || startsWithKey(trimmedLine, "from:") ||
         startsWithKey(trimmedLine, "date:") || startsWithKey(trimmedLine, "message-id:");
}

namespace {

// Sets the scan up for the next message: the starting values, nothing
// held, and what the division handed it taken. The scan stands on
// lastLine; true when the handed header line is to be the scan's first
// line.
inline bool beginScan(HeaderScan& scan, std::string_view lastLine) {
  resetValues(scan.found);
  scan.line = lastLine;
  scan.previousLine.view = {};
  scan.unfolding = nullptr;
  scan.continuing = nullptr;
  scan.keyFound = scan.heldFull = false;
  dropHeldLines(scan);
  scan.valuesMayHoldLineFeed = false;
  if (scan.handover == Handover::topicTitle) scan.found.subject.view = scan.handedText;
  if (scan.handover != Handover::nothing) {
    scan.valuesMayHoldLineFeed = scan.handedText.find('\n') != std::string::npos;
  }
  bool takesHandedLine = scan.handover == Handover::headerLine;
  scan.handover = Handover::nothing;
  return takesHandedLine;
}

// Takes the line the scan stands on, by the procedure of its key; read is
// false when the input had ended and no line was read. False when the scan
// must stop at once: the lines it holds are full.
inline bool scanLine(HeaderScan& scan, const ConversionState& state, TextOutput& output,
                     bool read) {
  std::string_view trimmedLine = withoutLeadingBlanks(scan.line);
  switch (keyOf(trimmedLine, state.allFormats)) {
    case HeaderKey::stars:
      takeStarLine(scan, state, output);
      return true;
    case HeaderKey::subject:
      takeSubject(scan, trimmedLine, state.allFormats);
      return true;
    case HeaderKey::date:
      takeDate(scan, trimmedLine);
      return true;
    case HeaderKey::from:
      takeFrom(scan, trimmedLine);
      return true;
    case HeaderKey::postedBy:
      takePostedBy(scan, trimmedLine);
      return true;
    case HeaderKey::messageId:
      takeField(scan, scan.found.messageId, trimmedLine);
      return true;
    case HeaderKey::inReplyTo:
      takeField(scan, scan.found.inReplyTo, trimmedLine);
      return true;
    case HeaderKey::references:
      takeField(scan, scan.found.references, trimmedLine);
      return true;
    case HeaderKey::none:
      break;
  }
  return takeOtherLine(scan, state.allFormats, read);
}

}  // namespace

void scanHeader(HeaderScan& scan, const ConversionState& state, TextInput& input,
                TextOutput& output) {
  bool takesHandedLine = beginScan(scan, state.headerLine);
  input.keepValid({&scan.found.subject, &scan.found.sender, &scan.found.date, &scan.previousLine});
  bool going;
  do {
    // previousLine takes the line the scan stands on; at the end of the
    // input no line is read and the scan stays on it.
    scan.previousLine.view = scan.line;
    bool read = takesHandedLine || !input.atEnd();
    if (takesHandedLine) {
      scan.line = scan.handedText;
      takesHandedLine = false;
    } else if (read) {
      scan.line = input.readLine();
      if (input.lastLineHeldLineFeed()) scan.valuesMayHoldLineFeed = true;
    } else {
      scan.valuesMayHoldLineFeed = true;  // the line before, of whatever kind
    }
    going = scanLine(scan, state, output, read);
  } while (going && !input.atEnd() && !scan.line.empty());
  input.stopKeeping();
}

void writeHeldLines(const HeaderScan& scan, TextOutput& output) {
  std::string_view lines = scan.heldLines;
  size_t start = 0;
  for (size_t end : scan.heldLineEnds) {
    copyInputLine(output, lines.substr(start, end - start));
    start = end;
  }
}
