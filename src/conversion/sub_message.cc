#include "conversion/sub_message.h"

#include <array>

#include "conversion/envelope.h"
#include "conversion/header_scan.h"
#include "dosrt/console.h"
#include "dosrt/strings.h"

namespace {

// The bytes a threading field's lines may take: their bytes and two for
// each line end; none when it was not found, which most messages' fields
// were not, so that only a field found is asked its lines.
inline size_t fieldSize(const HeldField& field) {
  if (field.keyLine.view.empty()) return 0;
  return field.size() + 2 + 2 * field.folds.count();
}

// What a line's writer may take its bytes from instead of its value: the
// same line made once (for the lines of the list's address), or, for a
// line of the sender's text or a part of it, the From line's copy (sender:
// the From line's value is first and writes the CC line's value too, the
// sender's address, mostly short, is a part of it).
enum class SenderText { none, first, again, partAgain };
struct Reuse {
  const MadeLine* made = nullptr;
  SenderText sender = SenderText::none;
};

// The CC line's key, which the From line's writer leaves room for.
constexpr std::string_view kCopyKey = "CC: ";

// The lines of a threading field as it was read: its key line, then its
// folded lines; none when it was not found. Inline, as the lines of the
// block are (putHeaderBlock): out of line it keeps its writer's place in
// memory.
template <typename WriteLine>
[[gnu::always_inline]] inline void listField(const HeldField& field, WriteLine& line) {
  if (field.keyLine.view.empty()) return;
  line({}, field.keyLine.view, true, {});
  for (size_t at = 0; at < field.folds.count(); ++at) line({}, field.folds.line(at), true, {});
}

// The lines of the Message-ID, In-Reply-To and References fields, as they
// were read: lines of the header.
template <typename WriteLine>
[[gnu::always_inline]] inline void listThreadFields(const SubMessageHeader& found,
                                                    WriteLine& line) {
  listField(found.messageId, line);
  listField(found.inReplyTo, line);
  listField(found.references, line);
}

// The made-up header block's lines, listed once for both of its writers:
// Date, Subject, then for a known sender Reply-To, From and CC, then the
// lines of the threading fields as they were read, then the charset lines
// (when the block is the part's header), then for a known sender an empty
// line and the two reply lines, then an empty line. line(key, value,
// field, reuse) writes one line: key is the program's own text, value a
// text of the input, field whether it is a line of the header, and reuse
// what else its bytes may be taken from.
// threadLines() writes the threading fields' lines (listThreadFields).
// knownSender is the caller's, which has told it already: after the
// block's first stores the compiler would compare the sender's text again.
template <typename WriteLine, typename WriteThreadLines>
[[gnu::always_inline]] inline void listHeaderBlock(const SubMessageHeader& found,
                                                   const ListReply& list, bool knownSender,
                                                   std::string_view senderAddress,
                                                   std::string_view charset, WriteLine line,
                                                   WriteThreadLines threadLines) {
  if (!found.date.view.empty()) line("Date: ", found.date.view, true, {});
  if (found.subject.view != kUnknownSubject) line("Subject: ", found.subject.view, true, {});
  if (knownSender) {
    line("Reply-To: ", list.address, true, {&list.replyTo});
    line("From: ", found.sender.view, true, {nullptr, SenderText::first});
    line(kCopyKey, found.sender.view, true, {nullptr, SenderText::again});
  }
  if (found.threaded) threadLines();
  if (!charset.empty()) {
    line("MIME-Version: 1.0", {}, true, {});
    line("Content-Type: text/plain; charset=", charset, true, {});
  }
  if (knownSender) {
    line({}, {}, false, {});
    line("Reply to Sender: mailto:", senderAddress, false, {nullptr, SenderText::partAgain});
    line("Reply to List: mailto:", list.address, false, {&list.replyToList});
  }
  line({}, {}, false, {});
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
  auto line = [&](std::string_view, std::string_view value, bool, Reuse) {
    to = TextOutput::putLineEnd(TextOutput::putShort(to, value), kLineFeedOnly);
  };
  listThreadFields(found, line);
  return to;
}

// The bytes that the block's copy of the sender's address takes from the
// From line's value: an address that fits is copied by that many.
constexpr size_t kPartAgain = 32;

// The block as one write of its pieces, from to on: the line end is a
// constant of each form, so that no piece tests it. The sender's address is
// found in the From line's copy of the sender's text (addressInCopy). The
// line writer is inline at every line, so that each line's choices fold to
// its own copies, and so are this and listHeaderBlock: the compiler would
// otherwise call them (bench notes).
template <bool kLineFeedOnly>
[[gnu::always_inline]] inline char* putHeaderBlock(char* to, const SubMessageHeader& found,
                                                   const ListReply& list, bool knownSender,
                                                   std::string_view charset) {
  const char* senderAt = nullptr;  // where the From line wrote the sender's text
  listHeaderBlock(
      found, list, knownSender, {}, charset,
      [&](std::string_view key, std::string_view value, bool,
          Reuse reuse) __attribute__((always_inline)) {
        if (reuse.made != nullptr && reuse.made->size > 0) {
          to = TextOutput::putWhole(to, reuse.made->bytes, reuse.made->size);
          return;
        }
        to = TextOutput::put(to, key);
        if (reuse.sender == SenderText::first) {
          // The CC line's value too, past this line's end and its key.
          senderAt = to;
          char* again = to + value.size() + (kLineFeedOnly ? 1 : 2) + kCopyKey.size();
          to = TextOutput::putShortTwice<64>(to, again, value);
        } else if (reuse.sender == SenderText::again) {
          to += value.size();
        } else if (reuse.sender == SenderText::partAgain) {
          std::string_view senderAddress =
              addressInCopy(senderAt, found.sender.view.size(), kLineFeedOnly ? '\n' : '\r');
          if (senderAddress.size() <= kPartAgain) {
            to = TextOutput::putAgain<kPartAgain>(to, senderAddress.data(), senderAddress.size());
          } else {
            to = TextOutput::put(to, senderAddress);
          }
        } else {
          to = TextOutput::putShort(to, value);
        }
        to = TextOutput::putLineEnd(to, kLineFeedOnly);
      },
      [&] {
        // Most messages with such fields have a Message-ID line alone,
        // unfolded: one copy here costs less than the call, which writes
        // any other fields' lines.
        const HeldField& id = found.messageId;
        if (found.inReplyTo.keyLine.view.empty() && found.references.keyLine.view.empty() &&
            id.folds.count() == 0 && !id.keyLine.view.empty()) {
          to = TextOutput::putLineEnd(TextOutput::put(to, id.keyLine.view), kLineFeedOnly);
        } else {
          to = putThreadFields<kLineFeedOnly>(to, found);
        }
      });
  return to;
}

// The list's address is the same for every message: its lines are made
// once a run, for the output's form.
void knowListAddress(ConversionState& state, bool lineFeedOnly) {
  ListReply& list = state.listReply;
  if (list.known && list.madeWithLineFeed == lineFeedOnly) return;
  list.address = extractAddress(state.listAddress);
  list.known = true;
  list.blockBytes = list.address.find('\n') != std::string::npos
                        ? TextOutput::kRoom + 1
                        : 2 * list.address.size() + 2 * list.replyTo.bytes.size();
  makeLine(list.replyTo, "Reply-To: ", list.address, lineFeedOnly);
  makeLine(list.replyToList, "Reply to List: mailto:", list.address, lineFeedOnly);
  list.madeWithLineFeed = lineFeedOnly;
}

// The charset lines end the block when it is the part's header.
std::string_view charsetOf(const ConversionState& state, const HeaderScan& scan) {
  return scan.headerWritten ? std::string_view() : state.body.charset;
}

// The block line by line. Out of line: few blocks take it.
[[gnu::noinline]] void writeBlockByLines(ConversionState& state, const HeaderScan& scan,
                                         TextOutput& output) {
  const SubMessageHeader& found = scan.found;
  auto line = [&](std::string_view key, std::string_view value, bool field, Reuse) {
    if (field) {
      writeHeaderLine(output, key, value);
    } else {
      copyInputLine(output, key, value);
    }
  };
  listHeaderBlock(found, state.listReply, found.sender.view != kUnknownSender,
                  extractAddress(found.sender.view), charsetOf(state, scan), line,
                  [&] { listThreadFields(found, line); });
}

// The made-up header block. Values without an LF hold no place where the
// boundary could begin a line and no line break, so such a block goes out
// as one write of its pieces; any other, and one too large for one write,
// line by line: its header lines through writeHeaderLine, the reply lines
// through copyInputLine. Inline in startSubMessage, whose one call it is:
// out of line it costs more than the call (bench notes).
[[gnu::always_inline]] inline void writeBlock(ConversionState& state, const HeaderScan& scan,
                                              TextOutput& output) {
  const SubMessageHeader& found = scan.found;
  const ListReply& list = state.listReply;
  bool knownSender = found.sender.view != kUnknownSender;
  bool lineFeedOnly = output.endsLinesWithLineFeed();
  if (knownSender && (!list.known || list.madeWithLineFeed != lineFeedOnly)) {
    knowListAddress(state, lineFeedOnly);
  }
  // The bytes the block may take: its values (the sender's text three
  // times, for its address), the list's lines (blockBytes: the address
  // twice and the room past the made lines' bytes that their copies write;
  // too many when the address holds an LF), the threading fields' lines,
  // the keys and line ends, and the room past the sender's text that the
  // address's search reads and its copy writes.
  std::string_view charset = charsetOf(state, scan);
  size_t size = found.date.view.size() + found.subject.view.size() + 3 * found.sender.view.size() +
                list.blockBytes + charset.size() + 180 + 2 * kPartAgain;
  if (found.threaded) {
    size += fieldSize(found.messageId) + fieldSize(found.inReplyTo) + fieldSize(found.references);
  }
  if (scan.valuesMayHoldLineFeed || size > TextOutput::kRoom) {
    return writeBlockByLines(state, scan, output);
  }
  char* to = output.beginPieces();
  if (lineFeedOnly) {
    to = putHeaderBlock<true>(to, found, list, knownSender, charset);
  } else {
    to = putHeaderBlock<false>(to, found, list, knownSender, charset);
  }
  output.endPieces(to);
}

// The report's line for a message. Out of line, so that startSubMessage's
// frame holds none of its strings (bench notes).
[[gnu::noinline]] void reportMessage(const SubMessageHeader& found) {
  printText("Message about ");
  printLine(join({found.subject.view, " from ", found.sender.view}));
}

}  // namespace

void writeHeaderBlock(ConversionState& state, const HeaderScan& scan, TextOutput& output) {
  writeBlock(state, scan, output);
}

void writeHeaderBlockByLines(ConversionState& state, const HeaderScan& scan, TextOutput& output) {
  if (scan.found.sender.view != kUnknownSender) {
    knowListAddress(state, output.endsLinesWithLineFeed());
  }
  writeBlockByLines(state, scan, output);
}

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
    writeBlock(state, scan, output);
    if (!scan.keyFound && scan.held.count() > 0) {
      // The lines read were text, not a header: they stay where they stood.
      scan.held.writeBack(output);
      if (scan.held.full || endsScan(scan)) copyInputLine(output, scan.line);
    }
    if (state.reportMode) reportMessage(scan.found);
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
