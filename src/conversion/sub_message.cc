#include "conversion/sub_message.h"

#include <array>

#include "conversion/envelope.h"
#include "conversion/header_scan.h"
#include "dosrt/console.h"
#include "dosrt/strings.h"

namespace {

// The bytes a threading field's lines may take: their bytes and two for
// each line end (two more than that when the field has none).
inline size_t fieldSize(const HeldField& field) {
  return field.size() + 2 + 2 * field.folds.count();
}

// The lines of a threading field as it was read: its key line, then its
// folded lines; none when it was not found.
template <typename WriteLine>
inline void listField(const HeldField& field, WriteLine& line) {
  if (field.keyLine.view.empty()) return;
  line({}, field.keyLine.view, true, nullptr);
  for (size_t at = 0; at < field.folds.count(); ++at) line({}, field.folds.line(at), true, nullptr);
}

// The lines of the Message-ID, In-Reply-To and References fields, as they
// were read: lines of the header.
template <typename WriteLine>
inline void listThreadFields(const SubMessageHeader& found, WriteLine& line) {
  listField(found.messageId, line);
  listField(found.inReplyTo, line);
  listField(found.references, line);
}

// The made-up header block's lines, listed once for both of its writers:
// Date, Subject, then for a known sender Reply-To, From and CC, then the
// lines of the threading fields as they were read, then the charset lines
// (when the block is the part's header), then for a known sender an empty
// line and the two reply lines, then an empty line. line(key, value,
// field, made) writes one line: key is the program's own text, value a text
// of the input, field whether it is a line of the header, and made, for the
// lines of the list's address, the same line made once (else null).
// threadLines() writes the threading fields' lines (listThreadFields).
template <typename WriteLine, typename WriteThreadLines>
inline void listHeaderBlock(const SubMessageHeader& found, const ListReply& list,
                            std::string_view senderAddress, std::string_view charset,
                            WriteLine line, WriteThreadLines threadLines) {
  if (!found.date.view.empty()) line("Date: ", found.date.view, true, nullptr);
  if (found.subject.view != kUnknownSubject) line("Subject: ", found.subject.view, true, nullptr);
  bool knownSender = found.sender.view != kUnknownSender;
  if (knownSender) {
    line("Reply-To: ", list.address, true, &list.replyTo);
    line("From: ", found.sender.view, true, nullptr);
    line("CC: ", found.sender.view, true, nullptr);
  }
  if (found.threaded) threadLines();
  if (!charset.empty()) {
    line("MIME-Version: 1.0", {}, true, nullptr);
    line("Content-Type: text/plain; charset=", charset, true, nullptr);
  }
  if (knownSender) {
    line({}, {}, false, nullptr);
    line("Reply to Sender: mailto:", senderAddress, false, nullptr);
    line("Reply to List: mailto:", list.address, false, &list.replyToList);
  }
  line({}, {}, false, nullptr);
}

// A made line of key, the list's address and the line end, unless it
// would not fit.
void makeLine(MadeLine& made, std::string_view key, std::string_view address, bool lineFeedOnly) {
  std::string_view end = lineFeedOnly ? "\n" : "\r\n";
  made.size = 0;
  if (key.size() + address.size() + end.size() > made.bytes.size()) return;
  char* to = made.bytes.data();
  to = TextOutput::put(TextOutput::put(TextOutput::put(to, key), address), end);
  made.size = to - made.bytes.data();
}

// The threading fields' lines as pieces of the block's write, from to on.
// Out of line, so that the block's own place stays in a register: a line
// writer that this takes by reference would keep it in memory.
template <bool kLineFeedOnly>
[[gnu::noinline]] char* putThreadFields(char* to, const SubMessageHeader& found) {
  auto line = [&](std::string_view, std::string_view value, bool, const MadeLine*) {
    to = TextOutput::putLineEnd(TextOutput::putShort(to, value), kLineFeedOnly);
  };
  listThreadFields(found, line);
  return to;
}

// The block as one write of its pieces, from to on: the line end is a
// constant of each form, so that no piece tests it.
template <bool kLineFeedOnly>
char* putHeaderBlock(char* to, const SubMessageHeader& found, const ListReply& list,
                     std::string_view senderAddress, std::string_view charset) {
  listHeaderBlock(
      found, list, senderAddress, charset,
      [&](std::string_view key, std::string_view value, bool, const MadeLine* made) {
        if (made != nullptr && made->size > 0) {
          to = TextOutput::putWhole(to, made->bytes, made->size);
          return;
        }
        to = TextOutput::putShort(TextOutput::put(to, key), value);
        to = TextOutput::putLineEnd(to, kLineFeedOnly);
      },
      [&] { to = putThreadFields<kLineFeedOnly>(to, found); });
  return to;
}

// The made-up header block. Values without an LF hold no place where the
// boundary could begin a line and no line break, so such a block goes out
// as one write of its pieces; any other, and one too large for one write,
// line by line: its header lines through writeHeaderLine, the reply lines
// through copyInputLine.
void writeHeaderBlock(ConversionState& state, const HeaderScan& scan, TextOutput& output) {
  const SubMessageHeader& found = scan.found;
  ListReply& list = state.listReply;
  bool knownSender = found.sender.view != kUnknownSender;
  bool lineFeedOnly = output.endsLinesWithLineFeed();
  // The list's address is the same for every message.
  if (knownSender && (!list.known || list.madeWithLineFeed != lineFeedOnly)) {
    list.address = extractAddress(state.listAddress);
    list.known = true;
    list.holdsLineFeed = list.address.find('\n') != std::string::npos;
    makeLine(list.replyTo, "Reply-To: ", list.address, lineFeedOnly);
    makeLine(list.replyToList, "Reply to List: mailto:", list.address, lineFeedOnly);
    list.madeWithLineFeed = lineFeedOnly;
  }
  std::string_view senderAddress = extractAddress(found.sender.view);
  // The bytes the block may take: its values, the list's address twice,
  // the threading fields' lines, the keys and line ends, and the room past
  // the made lines' bytes that their copies take.
  std::string_view charset = scan.headerWritten ? std::string_view() : state.body.charset;
  size_t size = found.date.view.size() + found.subject.view.size() + 2 * found.sender.view.size() +
                senderAddress.size() + 2 * list.address.size() + charset.size() + 180 +
                2 * list.replyTo.bytes.size();
  if (found.threaded) {
    size += fieldSize(found.messageId) + fieldSize(found.inReplyTo) + fieldSize(found.references);
  }
  if (scan.valuesMayHoldLineFeed || (knownSender && list.holdsLineFeed) ||
      size > TextOutput::kRoom) {
    auto line = [&](std::string_view key, std::string_view value, bool field, const MadeLine*) {
      if (field) {
        writeHeaderLine(output, key, value);
      } else {
        copyInputLine(output, key, value);
      }
    };
    listHeaderBlock(found, list, senderAddress, charset, line,
                    [&] { listThreadFields(found, line); });
    return;
  }
  char* to = output.beginPieces();
  if (lineFeedOnly) {
    to = putHeaderBlock<true>(to, found, list, senderAddress, charset);
  } else {
    to = putHeaderBlock<false>(to, found, list, senderAddress, charset);
  }
  output.endPieces(to);
}

}  // namespace

void startSubMessage(ConversionState& state, TextInput& input, TextOutput& output) {
  HeaderScan& scan = state.headerScan;
  // A tentative scan's part opens only once the scan divides.
  bool tentative = scan.handover == Handover::headerLine;
  if (!tentative) openPart(state, output, "");
  scanHeader(scan, state, input, output);

  if (tentative && !divides(scan)) {
    // No message begins here: the division's lines and those the scan read
    // stay where they stood, as text, and nothing is counted.
    scan.tentativeText.writeBack(output);
    if (scan.tentativeText.full) copyInputLine(output, scan.line);
  } else {
    if (tentative) {
      openPart(state, output, "");
      for (size_t star : scan.starLines) {
        writeStarHeader(scan, state, scan.tentativeText.line(star - 1),
                        scan.tentativeText.line(star), output);
      }
    }
    writeHeaderBlock(state, scan, output);
    if (!scan.keyFound && scan.held.count() > 0) {
      // The lines read were text, not a header: they stay where they stood.
      scan.held.writeBack(output);
      if (scan.held.full || endsScan(scan)) copyInputLine(output, scan.line);
    }
    if (state.reportMode) {
      printText("Message about ");
      printLine(join({scan.found.subject.view, " from ", scan.found.sender.view}));
    }
    state.messageCount += 1;
    // A part whose header names a subject, a sender or a date holds a
    // message; the first ends what a filter holds back of its message.
    if (!state.messageContained && valuesFound(scan.found) > 0) {
      state.messageContained = true;
      input.stopHolding();
      output.stopHolding();
    }
  }
  // The next scan starts from the line this one stopped on.
  if (scan.line != state.headerLine) copyText(state.headerLine, scan.line);
}
