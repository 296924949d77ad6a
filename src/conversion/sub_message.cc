#include "conversion/sub_message.h"

#include "conversion/envelope.h"
#include "textio/console.h"
#include "textio/strings.h"

namespace {

constexpr const char* kUnknownSubject = "(unknown)";
constexpr const char* kUnknownSender = "?";

// Back to the starting values; the strings keep their storage.
void resetValues(SubMessageHeader& header) {
  copyText(header.subject, kUnknownSubject);
  copyText(header.sender, kUnknownSender);
  header.date.clear();
}

// Holds a line that the scan read while no line matched a key: when none
// does, the lines are no header but text, and are written back after the
// header block as they stood. False, and nothing held, when the line would
// make them pass a string's length.
bool holdLine(SubMessageHeader& header, std::string_view line) {
  if (header.heldLines.size() + line.size() > kMaxStringLength) return false;
  header.heldLines.append(line);
  header.heldLineEnds.push_back(header.heldLines.size());
  return true;
}

void dropHeldLines(SubMessageHeader& header) {
  header.heldLines.clear();
  header.heldLineEnds.clear();
}

void writeHeldLines(const SubMessageHeader& header, TextOutput& output) {
  std::string_view lines = header.heldLines;
  size_t start = 0;
  for (size_t end : header.heldLineEnds) {
    copyInputLine(output, lines.substr(start, end - start));
    start = end;
  }
}

// A folded line of a header field: it begins with a blank or a tab and
// holds something else besides them.
bool isFoldedLine(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t') &&
         line.find_first_not_of(" \t") != std::string_view::npos;
}

// What trimLeft gives, without a copy.
std::string_view withoutLeadingBlanks(std::string_view line) {
  if (line.empty() || line[0] != ' ') return line;
  size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

// What midPart(line, start) gives, without a copy.
std::string_view from(std::string_view line, size_t start) {
  return line.substr(std::min(start - 1, line.size()));
}

// headerKey: the first five bytes of the trimmed line in lower case, made
// once for all the keys. Every key is five bytes, so a shorter line has none.
std::string_view headerKeyOf(std::string_view trimmedLine, char (&key)[5]) {
  if (trimmedLine.size() < 5) return {};
  for (size_t i = 0; i < 5; ++i) key[i] = lowerAscii(trimmedLine[i]);
  return {key, 5};
}

}  // namespace

bool isHeaderLine(std::string_view line) {
  std::string_view trimmedLine = withoutLeadingBlanks(line);
  return startsWithKey(trimmedLine, "subje") || startsWithKey(trimmedLine, "from:") ||
         startsWithKey(trimmedLine, "date:");
}

void startSubMessage(ConversionState& state, TextInput& input, TextOutput& output) {
  SubMessageHeader& header = state.subMessage;
  std::string& previousLine = header.previousLine;
  resetValues(header);
  dropHeldLines(header);
  // A header line that the division read is the scan's first line; the
  // title of a topic line is the subject the scan starts from.
  bool takesHandedLine = header.handover == Handover::headerLine;
  if (header.handover == Handover::topicTitle) copyText(header.subject, header.handedText);
  header.handover = Handover::nothing;
  bool keyFound = false;             // a line of the scan matched a key
  bool heldFull = false;             // the held lines would pass a string's length
  std::string* unfolding = nullptr;  // the value that a folded line continues
  openPart(state, output, "");
  do {
    // previousLine takes the line the scan stands on; at the end of the
    // input no line is read and headerLine keeps it too.
    std::swap(previousLine, state.headerLine);
    bool read = takesHandedLine || !input.atEnd();
    if (takesHandedLine) {
      copyText(state.headerLine, header.handedText);
      takesHandedLine = false;
    } else if (read) {
      copyText(state.headerLine, input.readLine());
    } else {
      copyText(state.headerLine, previousLine);
    }
    std::string_view trimmedLine = withoutLeadingBlanks(state.headerLine);
    char keyBytes[5];
    std::string_view headerKey = headerKeyOf(trimmedLine, keyBytes);
    std::string* value = nullptr;  // the value this line sets
    if (headerKey == "*****") {
      resetValues(header);
      copyInputLine(output, "From: ", state.listAddress);
      copyInputLine(output, "Subject: ", previousLine);
      output.writeLine("Date : 31 Dec 2099 00:00:00 +0000");
      output.writeLine("");
      copyInputLine(output, previousLine);
      copyInputLine(output, state.headerLine);
    } else if (headerKey == "subje") {
      value = &header.subject;
      copyText(*value, withoutLeadingBlanks(from(trimmedLine, 9)));
    } else if (headerKey == "date:") {
      value = &header.date;
      copyText(*value, withoutLeadingBlanks(from(trimmedLine, 6)));
    } else if (headerKey == "from:") {
      value = &header.sender;
      copyText(*value, withoutLeadingBlanks(from(trimmedLine, 6)));
    } else if (state.allFormats && startsWithKey(trimmedLine, "posted by:")) {
      // The sender of a Yahoo Groups "Posted by" message.
      value = &header.sender;
      copyText(*value, withoutLeadingBlanks(from(trimmedLine, 11)));
    } else {
      // No key: a folded line continues the value above it, unfolded as
      // mail readers do (the leading blank or tab stays); any other line
      // is held while no key has been found.
      if (unfolding != nullptr && isFoldedLine(state.headerLine)) {
        *unfolding = join({*unfolding, state.headerLine});
      } else {
        unfolding = nullptr;
        if (read && !keyFound && !state.headerLine.empty() && !holdLine(header, state.headerLine)) {
          heldFull = true;
          break;
        }
      }
      continue;
    }
    keyFound = true;
    dropHeldLines(header);
    unfolding = value;
  } while (!input.atEnd() && !state.headerLine.empty());

  if (!header.date.empty()) copyInputLine(output, "Date: ", header.date);
  if (header.subject != kUnknownSubject) copyInputLine(output, "Subject: ", header.subject);
  if (header.sender != kUnknownSender) {
    if (!header.listReplyKnown) {  // the list's address is the same for every message
      header.listReply = extractAddress(state.listAddress);
      header.listReplyKnown = true;
    }
    std::string_view listReply = header.listReply;
    copyInputLine(output, "Reply-To: ", listReply);
    copyInputLine(output, "From: ", header.sender);
    copyInputLine(output, "CC: ", header.sender);
    output.writeLine("");
    copyInputLine(output, "Reply to Sender: mailto:", extractAddress(header.sender));
    copyInputLine(output, "Reply to List: mailto:", listReply);
  }
  output.writeLine("");
  if (!keyFound && !header.heldLineEnds.empty()) {
    // The lines read were text, not a header: they stay where they stood.
    writeHeldLines(header, output);
    if (heldFull || state.headerLine.empty()) copyInputLine(output, state.headerLine);
  }
  if (state.reportMode) {
    printText("Message about ");
    printLine(join({header.subject, " from ", header.sender}));
  }
  state.messageCount += 1;
}
