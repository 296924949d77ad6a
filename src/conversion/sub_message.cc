#include "conversion/sub_message.h"

#include "conversion/envelope.h"
#include "textio/console.h"
#include "textio/strings.h"

namespace {

constexpr const char* kUnknownSubject = "(unknown)";
constexpr const char* kUnknownSender = "?";

struct SubMessageHeader {
  std::string subject = kUnknownSubject;
  std::string sender = kUnknownSender;
  std::string date;
};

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
  SubMessageHeader header;
  openPart(state, output, "");
  std::string previousLine;
  do {
    // previousLine takes the line the scan stands on; at the end of the
    // input no line is read and headerLine keeps it too.
    std::swap(previousLine, state.headerLine);
    if (input.atEnd()) {
      state.headerLine = previousLine;
    } else {
      input.readLine(state.headerLine);
    }
    std::string_view trimmedLine = withoutLeadingBlanks(state.headerLine);
    std::string key = lowerCase(trimmedLine.substr(0, 5));  // leftPart of 5 bytes
    std::string_view headerKey = key;
    if (headerKey == "*****") {
      header = SubMessageHeader();
      output.writeLine({"From: ", state.listAddress});
      output.writeLine({"Subject: ", previousLine});
      output.writeLine("Date : 31 Dec 2099 00:00:00 +0000");
      output.writeLine("");
      output.writeLine(previousLine);
      output.writeLine(state.headerLine);
    } else if (headerKey == "subje") {
      header.subject = withoutLeadingBlanks(from(trimmedLine, 9));
    } else if (headerKey == "date:") {
      header.date = withoutLeadingBlanks(from(trimmedLine, 6));
    } else if (headerKey == "from:") {
      header.sender = withoutLeadingBlanks(from(trimmedLine, 6));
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
