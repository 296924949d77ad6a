#include "conversion/sub_message.h"

#include <array>

#include "conversion/envelope.h"
#include "conversion/header_scan.h"
#include "dosrt/console.h"
#include "dosrt/strings.h"

namespace {

// The lines of the fields that thread a reply, in the block's order.
inline std::array<const FieldLines*, 3> threadFields(const SubMessageHeader& found) {
  return {&found.messageId, &found.inReplyTo, &found.references};
}

// The lines of the Message-ID, In-Reply-To and References fields, as they
// were read.
template <typename WriteLine>
inline void listThreadFields(const SubMessageHeader& found, WriteLine line) {
  for (const FieldLines* field : threadFields(found)) {
    std::string_view lines = field->lines;
    size_t start = 0;
    for (size_t end : field->ends) {
      line({}, lines.substr(start, end - start));
      start = end;
    }
  }
}

// The made-up header block's lines, listed once for both of its writers:
// Date, Subject, for a known sender Reply-To, From and CC, the threading
// fields' lines, for a known sender an empty line and the two reply lines,
// then an empty line. line(key, value) writes one line: key is the
// program's own text, value a text of the input.
template <typename WriteLine>
inline void listHeaderBlock(const SubMessageHeader& found, std::string_view listReply,
                            std::string_view senderAddress, WriteLine line) {
  if (!found.date.view.empty()) line("Date: ", found.date.view);
  if (found.subject.view != kUnknownSubject) line("Subject: ", found.subject.view);
  if (found.sender.view != kUnknownSender) {
    line("Reply-To: ", listReply);
    line("From: ", found.sender.view);
    line("CC: ", found.sender.view);
    if (found.threaded) listThreadFields(found, line);
    line({}, {});
    line("Reply to Sender: mailto:", senderAddress);
    line("Reply to List: mailto:", listReply);
  } else if (found.threaded) {
    listThreadFields(found, line);
  }
  line({}, {});
}

// The made-up header block. Values without an LF hold no place where the
// boundary could begin a line, so such a block goes out as one write of
// its pieces; any other, and one too large for one write, line by line
// through copyInputLine.
void writeHeaderBlock(ConversionState& state, const HeaderScan& scan, TextOutput& output) {
  const SubMessageHeader& found = scan.found;
  ListReply& list = state.listReply;
  bool knownSender = found.sender.view != kUnknownSender;
  if (knownSender && !list.known) {  // the list's address is the same for every message
    list.address = extractAddress(state.listAddress);
    list.known = true;
    list.holdsLineFeed = list.address.find('\n') != std::string::npos;
  }
  std::string_view senderAddress = extractAddress(found.sender.view);
  // The bytes the block may take: its values, the list's address twice,
  // the threading fields' lines, and the keys and line ends.
  size_t size = found.date.view.size() + found.subject.view.size() + 2 * found.sender.view.size() +
                senderAddress.size() + 2 * list.address.size() + 120;
  if (found.threaded) {
    for (const FieldLines* field : threadFields(found)) {
      size += field->lines.size() + 2 * field->ends.size();
    }
  }
  if (scan.valuesMayHoldLineFeed || (knownSender && list.holdsLineFeed) ||
      size > TextOutput::kRoom) {
    listHeaderBlock(
        found, list.address, senderAddress,
        [&](std::string_view key, std::string_view value) { copyInputLine(output, key, value); });
    return;
  }
  char* to = output.beginPieces();
  bool lineFeedOnly = output.endsLinesWithLineFeed();
  listHeaderBlock(found, list.address, senderAddress,
                  [&](std::string_view key, std::string_view value) {
                    to = TextOutput::put(TextOutput::put(to, key), value);
                    to = TextOutput::putLineEnd(to, lineFeedOnly);
                  });
  output.endPieces(to);
}

}  // namespace

void startSubMessage(ConversionState& state, TextInput& input, TextOutput& output) {
  HeaderScan& scan = state.headerScan;
  openPart(state, output, "");
  scanHeader(scan, state, input, output);

  writeHeaderBlock(state, scan, output);
  if (!scan.keyFound && !scan.heldLineEnds.empty()) {
    // The lines read were text, not a header: they stay where they stood.
    writeHeldLines(scan, output);
    if (scan.heldFull || scan.line.empty()) copyInputLine(output, scan.line);
  }
  if (state.reportMode) {
    printText("Message about ");
    printLine(join({scan.found.subject.view, " from ", scan.found.sender.view}));
  }
  state.messageCount += 1;
  // The next scan starts from the line this one stopped on.
  if (scan.line != state.headerLine) copyText(state.headerLine, scan.line);
}
