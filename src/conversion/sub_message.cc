#include "conversion/sub_message.h"

#include "conversion/envelope.h"
#include "textio/console.h"
#include "textio/strings.h"

namespace {

constexpr const char* kUnknownSubject = "(unknown)";
constexpr const char* kUnknownSender = "?";

struct SubMessageHeader {
  std::string subject;
  std::string sender;
  std::string date;

  // Back to the starting values; the strings keep their storage.
  void reset() {
    copyText(subject, kUnknownSubject);
    copyText(sender, kUnknownSender);
    date.clear();
  }
};

// The scan's strings live from one message to the next, so that their
// storage is reused rather than taken anew for every message.
struct ScanStrings {
  SubMessageHeader header;
  std::string previousLine;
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
  static ScanStrings strings;
  SubMessageHeader& header = strings.header;
  std::string& previousLine = strings.previousLine;
  header.reset();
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
      header.reset();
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
