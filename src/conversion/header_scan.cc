#include "conversion/header_scan.h"

#include <algorithm>

#include "conversion/conversion_state.h"
#include "conversion/envelope.h"
#include "dosrt/strings.h"

namespace {

// What trimLeft gives, without a copy (nor substr's test of a place that
// lies within the line anyway).
inline std::string_view withoutLeadingBlanks(std::string_view line) {
  size_t first = 0;
  while (first < line.size() && line[first] == ' ') ++first;
  return {line.data() + first, line.size() - first};
}

// What midPart(line, start) gives, without a copy.
inline std::string_view from(std::string_view line, size_t start) {
  return line.substr(std::min(start - 1, line.size()));
}

// The values back at their starting ones; their stores keep their storage.
inline void resetValues(SubMessageHeader& found) {
  found.subject.view = kUnknownSubject;
  found.sender.view = kUnknownSender;
  found.date.view = {};
  if (found.threaded) {
    // Only a field found holds anything: its key line, then any folds.
    if (!found.messageId.keyLine.view.empty()) found.messageId.clear();
    if (!found.inReplyTo.keyLine.view.empty()) found.inReplyTo.clear();
    if (!found.references.keyLine.view.empty()) found.references.clear();
    found.threaded = false;
  }
}

// A line with a key: what an earlier line held is no text after all, and
// a folded line after this one continues the value it set, if any.
inline void keyMatched(HeaderScan& scan, KeptText* value) {
  scan.unfolding = value;
  // Lines are held only until the first key: after it, one test.
  if (!scan.keyFound) {
    scan.keyFound = true;
    if (scan.held.count() != 0) scan.held.clear();  // seldom: lines before the first key
  }
}

// A key's value: what follows the key's bytes (counted from 1, as midPart
// does), without leading blanks. A later line with the same key replaces
// it.
inline void takeValue(HeaderScan& scan, KeptText& value, std::string_view trimmedLine,
                      size_t valueStart) {
  // Most values follow their key after one blank: two tests find where.
  size_t blank = valueStart - 1;
  if (trimmedLine.size() > valueStart && trimmedLine[blank] == ' ' &&
      trimmedLine[valueStart] != ' ') {
    value.view = trimmedLine.substr(valueStart);
  } else {
    value.view = withoutLeadingBlanks(from(trimmedLine, valueStart));
  }
  keyMatched(scan, &value);
}

// "subje": what follows the eight bytes of "Subject:". With every format
// on, one line after it that lost the blank of its fold may continue it
// (takeFurtherLine).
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
inline void takeField(HeaderScan& scan, HeldField& field, std::string_view trimmedLine) {
  if (!field.keyLine.view.empty()) field.clear();  // seldom: a second such line
  field.keyLine.view = trimmedLine;
  scan.found.threaded = true;
  keyMatched(scan, nullptr);
  scan.continuing = &field;
}

// "*****": the values found so far are dropped, and the line before and
// this one go into a header of the list's own; a tentative scan writes it
// once it divides, from the lines it held.
inline void takeStarLine(HeaderScan& scan, const ConversionState& state, TextOutput& output) {
  resetValues(scan.found);
  if (scan.tentative) {
    scan.starLines.push_back(scan.tentativeText.count() - 1);
  } else {
    writeStarHeader(scan, state, scan.previousLine.view, scan.line, output);
  }
  keyMatched(scan, nullptr);
  scan.continuing = nullptr;
}

// With every format on, a line of no key that the last line may still
// take: a folded line goes on the field it set as a line of its own (one
// that would make the field pass a string's length is dropped, and ends
// the field), and one line that continuesSubject joins the subject after a
// blank (a folded line may still follow it). True when the line was taken.
inline bool takeFurtherLine(HeaderScan& scan) {
  if (scan.unfolding == nullptr && scan.continuing != nullptr && isFoldedLine(scan.line)) {
    if (!scan.continuing->holdFold(scan.line)) scan.continuing = nullptr;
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
  if (allFormats) {
    // Most such lines are fields of no key ("To:") after a key's line:
    // they fold nothing, are not held, and only the subject may take them.
    if (scan.keyFound && !scan.line.empty() && scan.line[0] != ' ' && scan.line[0] != '\t' &&
        scan.unfolding != &scan.found.subject) {
      scan.unfolding = nullptr;
      scan.continuing = nullptr;
      return true;
    }
    if (takeFurtherLine(scan)) return true;
  }
  scan.unfolding = nullptr;
  if (read && !scan.keyFound && !endsScan(scan) && !scan.held.hold(scan.line)) {
    scan.held.full = true;
    return false;
  }
  return true;
}

}  // namespace

bool HeldLines::hold(std::string_view line) {
  if (bytes.size() + line.size() > kMaxStringLength) return false;
  bytes.append(line);
  ends.push_back(bytes.size());
  return true;
}

void HeldLines::writeBack(TextOutput& output) const {
  for (size_t at = 0; at < count(); ++at) copyInputLine(output, line(at));
}

int valuesFound(const SubMessageHeader& found) {
  return (found.subject.view != kUnknownSubject) + (found.sender.view != kUnknownSender) +
         !found.date.view.empty();
}

bool divides(const HeaderScan& scan) {
  return !scan.tentativeText.full && valuesFound(scan.found) >= 2;
}

void writeStarHeader(HeaderScan& scan, const ConversionState& state, std::string_view previousLine,
                     std::string_view starLine, TextOutput& output) {
  writeHeaderLine(output, "From: ", state.listAddress);
  writeHeaderLine(output, "Subject: ", previousLine);
  output.writeLine("Date : 31 Dec 2099 00:00:00 +0000");
  // The first such block is the part's header: its charset lines are
  // written there.
  if (!scan.headerWritten) writeCharsetLines(state, output);
  scan.headerWritten = true;
  output.writeLine("");
  copyInputLine(output, previousLine);
  copyInputLine(output, starLine);
}

bool isHeaderLine(std::string_view line) {
  switch (keyOf(withoutLeadingBlanks(line), true)) {
    case HeaderKey::subject:
    case HeaderKey::from:
    case HeaderKey::date:
    case HeaderKey::messageId:
      return true;
    default:
      return false;
  }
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
  scan.keyFound = scan.headerWritten = false;
  scan.linesRead = 0;
  scan.held.clear();
  scan.valuesMayHoldLineFeed = false;
  if (scan.handover == Handover::topicTitle) scan.found.subject.view = scan.handedText;
  if (scan.handover != Handover::nothing) {
    scan.valuesMayHoldLineFeed = scan.handedText.find('\n') != std::string::npos;
  }
  bool takesHandedLine = scan.handover == Handover::headerLine;
  scan.tentative = takesHandedLine;
  scan.starLines.clear();
  scan.handover = Handover::nothing;
  return takesHandedLine;
}

// Takes the line the scan stands on, by the procedure of its key; read is
// false when the input had ended and no line was read. False when the scan
// must stop at once: the lines it holds are full. allFormats is the
// state's, taken once a scan.
inline bool scanLine(HeaderScan& scan, const ConversionState& state, TextOutput& output, bool read,
                     bool allFormats) {
  // Most lines begin with no blank: one test tells.
  std::string_view trimmedLine = scan.line;
  if (!trimmedLine.empty() && trimmedLine[0] == ' ') {
    trimmedLine = withoutLeadingBlanks(trimmedLine);
  }
  switch (keyOf(trimmedLine, allFormats)) {
    case HeaderKey::stars:
      takeStarLine(scan, state, output);
      return true;
    case HeaderKey::subject:
      takeSubject(scan, trimmedLine, allFormats);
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
  return takeOtherLine(scan, allFormats, read);
}

}  // namespace

void scanHeader(HeaderScan& scan, const ConversionState& state, TextInput& input,
                TextOutput& output) {
  bool takesHandedLine = beginScan(scan, state.headerLine);
  SubMessageHeader& found = scan.found;
  if (scan.keptTexts[0] != &found.subject) {
    scan.keptTexts = {&found.subject,
                      &found.sender,
                      &found.date,
                      &scan.previousLine,
                      &found.messageId.keyLine,
                      &found.inReplyTo.keyLine,
                      &found.references.keyLine};
  }
  input.keepValid(scan.keptTexts);
  // Past the first line the loop goes on only where the input has not
  // ended, so each line after it is read. A line that lies whole in the
  // buffer (see the loop) needs no atEnd.
  std::string_view next;
  bool inBuffer = !takesHandedLine && input.takeLineInBuffer(next);
  bool read = takesHandedLine || inBuffer || !input.atEnd();
  bool allFormats = state.allFormats;
  bool tentative = scan.tentative;  // set for the whole scan
  // previousLine takes the line the scan stands on; at the end of the
  // input no line is read and the scan stays on it.
  scan.previousLine.view = scan.line;
  if (read) ++scan.linesRead;
  if (takesHandedLine) {
    scan.line = scan.handedText;
  } else if (inBuffer) {
    scan.line = next;
  } else if (read) {
    scan.line = input.readLine();
    if (input.lastLineHeldLineFeed()) scan.valuesMayHoldLineFeed = true;
  } else {
    scan.valuesMayHoldLineFeed = true;  // the line before, of whatever kind
  }
  for (;;) {
    // A tentative scan holds every line it reads, and ends as text at the
    // first it cannot hold.
    if (tentative && !scan.tentativeText.hold(scan.line)) {
      scan.tentativeText.full = true;
      break;
    }
    // The empty line ends the scan and takes nothing: it sets no value and
    // folds none, and the next scan starts anew.
    if (scan.line.empty()) {
      input.atEnd();  // it reads the next block where one is due, as ever
      break;
    }
    if (!scanLine(scan, state, output, read, allFormats)) break;
    if (endsScan(scan)) {
      input.atEnd();  // it reads the next block where one is due, as ever
      break;
    }
    // A line that lies whole in the buffer shows that the input has not
    // ended; only another line needs atEnd before readLine.
    inBuffer = input.takeLineInBuffer(next);
    if (!inBuffer && input.atEnd()) break;
    read = true;
    scan.previousLine.view = scan.line;
    ++scan.linesRead;
    if (inBuffer) {
      scan.line = next;
    } else {
      scan.line = input.readLine();
      if (input.lastLineHeldLineFeed()) scan.valuesMayHoldLineFeed = true;
    }
  }
  input.stopKeeping();
}
