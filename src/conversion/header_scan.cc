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

// A line with a key: what an earlier line held is no text after all (the
// held lines count only while no key is found, and the next scan clears
// them), and a folded line after this one continues the value it set, if
// any.
inline void keyMatched(HeaderScan& scan, KeptText* value) {
  scan.unfolding = value;
  scan.keyFound = true;
}

// A key's value: what follows the key's bytes (counted from 1, as midPart
// does), without leading blanks. A later line with the same key replaces
// it. With endFollows the line is one of the buffer, its line end (a
// control byte) after it, and the key's bytes fill it up to the blank
// before valueStart.
inline void takeValue(HeaderScan& scan, KeptText& value, std::string_view trimmedLine,
                      size_t valueStart, bool endFollows = false) {
  // Most values follow their key after one blank: two tests find where.
  // With endFollows a blank there lies within the line, and the byte after
  // it may be read, so the line's length needs no test.
  size_t blank = valueStart - 1;
  const char* bytes = trimmedLine.data();
  if ((endFollows || trimmedLine.size() > valueStart) && bytes[blank] == ' ' &&
      bytes[valueStart] != ' ') {
    value.view = {bytes + valueStart, trimmedLine.size() - valueStart};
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
inline void takeDate(HeaderScan& scan, std::string_view trimmedLine, bool endFollows = false) {
  takeValue(scan, scan.found.date, trimmedLine, 6, endFollows);
}

// "from:": what follows "From:".
inline void takeFrom(HeaderScan& scan, std::string_view trimmedLine, bool endFollows = false) {
  takeValue(scan, scan.found.sender, trimmedLine, 6, endFollows);
}

// "posted by:", with every format on: the sender of a Yahoo Groups
// message.
inline void takePostedBy(HeaderScan& scan, std::string_view trimmedLine, bool endFollows = false) {
  takeValue(scan, scan.found.sender, trimmedLine, 11, endFollows);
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
  scan.line = lastLine;
  scan.previousLine.view = {};
  scan.unfolding = nullptr;
  scan.continuing = nullptr;
  scan.keyFound = scan.headerWritten = scan.valuesMayHoldLineFeed = false;
  scan.linesRead = 0;
  resetValues(scan.found);
  scan.held.clear();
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

// What taking a line leaves the scan to do: read on, end (after the atEnd
// that the scan's last line is given), or stop at once, its lines full.
enum class Step { goOn, end, stop };

// The line the scan stands on, taken by the general procedure: held first
// by a tentative scan, which ends as text at the first line it cannot
// hold; the empty line ends the scan and takes nothing (it sets no value
// and folds none, and the next scan starts anew); any other by scanLine.
inline Step takeLine(HeaderScan& scan, const ConversionState& state, TextOutput& output, bool read,
                     bool allFormats, bool tentative) {
  if (tentative && !scan.tentativeText.hold(scan.line)) {
    scan.tentativeText.full = true;
    return Step::stop;
  }
  if (scan.line.empty()) return Step::end;
  if (!scanLine(scan, state, output, read, allFormats)) return Step::stop;
  return endsScan(scan) ? Step::end : Step::goOn;
}

// How the scan's common lines go: taken, the empty line that ends the
// scan, or a line for takeLine.
enum class Common { taken, ends, other };

// The lines of most headers, taken as takeLine takes them but with none of
// its tests that they need not: a line of a scan that is not tentative,
// that begins with neither a blank nor a tab (so it folds nothing and ends
// no scan) and is no "*****" line; with a key, or of no key after a key's
// line where nothing may take it further. A line of a batch: its line end
// follows it in the buffer, which its key test and its values' tests
// rely on (endFollows).
inline Common takeCommonLine(HeaderScan& scan, std::string_view line, bool allFormats) {
  if (line.empty()) return Common::ends;
  if (static_cast<unsigned char>(line[0]) <= ' ') return Common::other;  // a blank, a tab
  switch (keyOf(line, allFormats, true)) {
    case HeaderKey::subject:
      takeSubject(scan, line, allFormats);
      return Common::taken;
    case HeaderKey::date:
      takeDate(scan, line, true);
      return Common::taken;
    case HeaderKey::from:
      takeFrom(scan, line, true);
      return Common::taken;
    case HeaderKey::postedBy:
      takePostedBy(scan, line, true);
      return Common::taken;
    case HeaderKey::messageId:
      takeField(scan, scan.found.messageId, line);
      return Common::taken;
    case HeaderKey::inReplyTo:
      takeField(scan, scan.found.inReplyTo, line);
      return Common::taken;
    case HeaderKey::references:
      takeField(scan, scan.found.references, line);
      return Common::taken;
    case HeaderKey::stars:
      return Common::other;
    case HeaderKey::none:
      break;
  }
  // Before the first key such a line is held; with every format on, the
  // subject may take it further.
  if (!scan.keyFound || (allFormats && scan.unfolding == &scan.found.subject)) {
    return Common::other;
  }
  scan.unfolding = nullptr;
  scan.continuing = nullptr;
  return Common::taken;
}

// The input's tests and reads that may read a block, out of line: inline,
// the locals whose places they hand on would cost every scan a stack guard.
[[gnu::noinline]] bool inputEnded(TextInput& input) { return input.atEnd(); }
[[gnu::noinline]] std::string_view readInputLine(TextInput& input) { return input.readLine(); }

// The scan, its lines taken in batches (scanHeader) or one at a time
// (scanHeaderLineByLine).
[[gnu::always_inline]] inline void runScan(HeaderScan& scan, const ConversionState& state,
                                           TextInput& input, TextOutput& output, bool batched) {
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
  bool allFormats = state.allFormats;
  bool tentative = scan.tentative;  // set for the whole scan
  bool lineByLine = !batched || tentative;
  // previousLine takes the line the scan stands on as each line is read.
  Step step = Step::goOn;
  if (takesHandedLine) {
    scan.previousLine.view = scan.line;
    ++scan.linesRead;
    scan.line = scan.handedText;
    step = takeLine(scan, state, output, true, allFormats, tentative);
  }
  bool lineRead = takesHandedLine;
  while (step == Step::goOn) {
    // The fast path: the lines that lie whole in the buffer come as a
    // batch (TextInput::takeLinesInBuffer, which holds the input's cursor
    // in locals, so that the scan's stores make it reload nothing), and
    // the common ones (takeCommonLine) are taken there; the batch stops
    // after any other line, which goes to takeLine, and before a line that
    // does not lie whole in the buffer. When such a line only goes on past
    // the bytes read, the block behind them is read in place, and the
    // batch takes it. A tentative scan takes each line by takeLine.
    if (!lineByLine) {
      Common how = Common::taken;
      size_t taken = input.takeLinesInBuffer([&](std::string_view next) {
        scan.previousLine.view = scan.line;
        scan.line = next;
        how = takeCommonLine(scan, next, allFormats);
        return how == Common::taken;
      });
      if (taken != 0) {
        scan.linesRead += taken;
        lineRead = true;
      }
      if (how != Common::taken) {
        step = how == Common::ends ? Step::end
                                   : takeLine(scan, state, output, true, allFormats, false);
        continue;
      }
      if (input.readOnInPlace()) continue;
    }
    // Line by line: a line that lies whole in the buffer shows that the
    // input has not ended (the batch took such lines, the plain form takes
    // them here); another needs atEnd, then readLine. Past the first line
    // the loop goes on only where the input has not ended; at the end of
    // the input with no line read, the scan takes the line it stands on
    // once more, as one not read.
    std::string_view next;
    bool inBuffer = !batched && input.takeLineInBuffer(next);
    bool ended = !inBuffer && inputEnded(input);
    if (ended && lineRead) break;
    scan.previousLine.view = scan.line;
    lineRead = true;
    if (ended) {
      scan.valuesMayHoldLineFeed = true;  // the line before, of whatever kind
      step = takeLine(scan, state, output, false, allFormats, tentative);
      continue;
    }
    ++scan.linesRead;
    if (inBuffer) {
      scan.line = next;
    } else {
      scan.line = readInputLine(input);
      if (input.lastLineHeldLineFeed()) scan.valuesMayHoldLineFeed = true;
    }
    step = takeLine(scan, state, output, true, allFormats, tentative);
  }
  // The atEnd that reads the next block where one is due, as ever: only
  // where no byte is ahead, or a Ctrl-Z (else it reads nothing and changes
  // nothing).
  if (step == Step::end) {
    std::string_view ahead = input.bytesAhead();
    if (ahead.empty() || ahead[0] == kCtrlZ) inputEnded(input);
  }
  input.stopKeeping();
}

}  // namespace

void scanHeader(HeaderScan& scan, const ConversionState& state, TextInput& input,
                TextOutput& output) {
  runScan(scan, state, input, output, true);
}

void scanHeaderLineByLine(HeaderScan& scan, const ConversionState& state, TextInput& input,
                          TextOutput& output) {
  runScan(scan, state, input, output, false);
}
