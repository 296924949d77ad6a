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

// What trimLeft gives, without a copy.
std::string_view withoutLeadingBlanks(std::string_view line) {
  size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

// What midPart(line, start) gives, without a copy.
std::string_view from(std::string_view line, size_t start) {
  return line.substr(std::min(start - 1, line.size()));
}

}  // namespace

void startSubMessage(ConversionState& state, TextInput& input, TextOutput& output) {
  SubMessageHeader& header = state.subMessage;
  std::string& previousLine = header.previousLine;
  resetValues(header);
  openPart(state, output, "");
  do {
    // previousLine takes the line the scan stands on; at the end of the
    // input no line is read and headerLine keeps it too.
    std::swap(previousLine, state.headerLine);
    if (input.atEnd()) {
      copyText(state.headerLine, previousLine);
    } else {
      copyText(state.headerLine, input.readLine());
    }
    std::string_view trimmedLine = withoutLeadingBlanks(state.headerLine);
    if (startsWithKey(trimmedLine, "*****")) {
      resetValues(header);
      output.writeLine({"From: ", state.listAddress});
      output.writeLine({"Subject: ", previousLine});
      output.writeLine("Date : 31 Dec 2099 00:00:00 +0000");
      output.writeLine("");
      output.writeLine(previousLine);
      output.writeLine(state.headerLine);
    } else if (startsWithKey(trimmedLine, "subje")) {
      copyText(header.subject, withoutLeadingBlanks(from(trimmedLine, 9)));
    } else if (startsWithKey(trimmedLine, "date:")) {
      copyText(header.date, withoutLeadingBlanks(from(trimmedLine, 6)));
    } else if (startsWithKey(trimmedLine, "from:")) {
      copyText(header.sender, withoutLeadingBlanks(from(trimmedLine, 6)));
    }
  } while (!input.atEnd() && !state.headerLine.empty());

  if (!header.date.empty()) output.writeLine({"Date: ", header.date});
  if (header.subject != kUnknownSubject) output.writeLine({"Subject: ", header.subject});
  if (header.sender != kUnknownSender) {
    std::string_view listReply = extractAddress(state.listAddress);
    output.writeLine({"Reply-To: ", listReply});
    output.writeLine({"From: ", header.sender});
    output.writeLine({"CC: ", header.sender});
    output.writeLine("");
    output.writeLine({"Reply to Sender: mailto:", extractAddress(header.sender)});
    output.writeLine({"Reply to List: mailto:", listReply});
  }
  output.writeLine("");
  if (state.reportMode) {
    printText("Message about ");
    printLine(join({header.subject, " from ", header.sender}));
  }
  state.messageCount += 1;
}
