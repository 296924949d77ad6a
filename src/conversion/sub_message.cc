#include "conversion/sub_message.h"

#include <cstdint>

#include "conversion/envelope.h"
#include "dosrt/console.h"
#include "dosrt/strings.h"

namespace {

constexpr std::string_view kUnknownSubject = "(unknown)";
constexpr std::string_view kUnknownSender = "?";

// The values a header scan has found. Each is a view: of a line read, as
// long as the input's buffer keeps that line, else of its own store.
struct FoundValues {
  std::string_view subject = kUnknownSubject;
  std::string_view sender = kUnknownSender;
  std::string_view date;
};

// The view moves to its own store, unless it is there already.
void keep(std::string_view& view, std::string& store) {
  if (view.data() == store.data()) return;
  copyText(store, view);
  view = store;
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
inline std::string_view withoutLeadingBlanks(std::string_view line) {
  size_t first = 0;
  while (first < line.size() && line[first] == ' ') ++first;
  return line.substr(first);
}

// What midPart(line, start) gives, without a copy.
inline std::string_view from(std::string_view line, size_t start) {
  return line.substr(std::min(start - 1, line.size()));
}

enum class Key { none, stars, subject, date, from, postedBy };

// Four bytes as one number, the first lowest.
constexpr uint32_t fourBytes(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  return a | b << 8 | c << 16 | static_cast<uint32_t>(d) << 24;
}

// The four bytes of a key after its first, and the bits that its letters
// take in either case: a byte with such a bit set equals the key's byte in
// lower case exactly when lowerAscii would make it so.
struct KeyTail {
  uint32_t bytes;
  uint32_t caseBits;
};

constexpr KeyTail keyTail(const char (&key)[6]) {
  auto caseBit = [](char c) -> unsigned char { return c >= 'a' && c <= 'z' ? 0x20 : 0; };
  return {fourBytes(key[1], key[2], key[3], key[4]),
          fourBytes(caseBit(key[1]), caseBit(key[2]), caseBit(key[3]), caseBit(key[4]))};
}

// The key of a trimmed line: its first five bytes in lower case, or "posted
// by:" with every format on. No two keys begin with the same byte, so only
// the one key that the first byte names is compared, its other four bytes
// at once.
Key keyOf(std::string_view trimmedLine, bool allFormats) {
  if (trimmedLine.size() < 5) return Key::none;
  Key key;
  KeyTail tail;
  switch (lowerAscii(trimmedLine[0])) {
    case '*':
      key = Key::stars, tail = keyTail("*****");
      break;
    case 's':
      key = Key::subject, tail = keyTail("subje");
      break;
    case 'd':
      key = Key::date, tail = keyTail("date:");
      break;
    case 'f':
      key = Key::from, tail = keyTail("from:");
      break;
    case 'p':
      return allFormats && startsWithKey(trimmedLine, "posted by:") ? Key::postedBy : Key::none;
    default:
      return Key::none;
  }
  const char* line = trimmedLine.data();
  uint32_t bytes = fourBytes(line[1], line[2], line[3], line[4]);
  return (bytes | tail.caseBits) == tail.bytes ? key : Key::none;
}

// The made-up header block line by line, each value searched for a place
// where the boundary would begin a line.
void writeCheckedBlock(SubMessageHeader& header, const FoundValues& found, TextOutput& output) {
  if (!found.date.empty()) copyInputLine(output, "Date: ", found.date);
  if (found.subject != kUnknownSubject) copyInputLine(output, "Subject: ", found.subject);
  if (found.sender != kUnknownSender) {
    copyInputLine(output, "Reply-To: ", header.listReply);
    copyInputLine(output, "From: ", found.sender);
    copyInputLine(output, "CC: ", found.sender);
    output.writeLine("");
    copyInputLine(output, "Reply to Sender: mailto:", extractAddress(found.sender));
    copyInputLine(output, "Reply to List: mailto:", header.listReply);
  }
  output.writeLine("");
}

// The made-up header block: Date, Subject, then for a known sender
// Reply-To, From, CC and the two reply lines, then an empty line. Values
// without an LF hold no place where the boundary could begin a line, so
// such a block goes out as one write of its pieces, the list's own made
// once a run.
void writeHeaderBlock(ConversionState& state, const FoundValues& found, bool valuesMayHoldLineFeed,
                      TextOutput& output) {
  SubMessageHeader& header = state.subMessage;
  bool knownSender = found.sender != kUnknownSender;
  if (knownSender && !header.listReplyKnown) {  // the list's address is the same for every message
    header.listReply = extractAddress(state.listAddress);
    header.listReplyKnown = true;
    header.listReplyHoldsLineFeed = header.listReply.find('\n') != std::string::npos;
  }
  // The bytes the block may take: its values, the list's address twice,
  // and the keys and line ends.
  std::string_view address = extractAddress(found.sender);
  size_t size = found.date.size() + found.subject.size() + 2 * found.sender.size() +
                address.size() + 2 * header.listReply.size() + 120;
  if (valuesMayHoldLineFeed || (knownSender && header.listReplyHoldsLineFeed) ||
      size > TextOutput::kRoom) {
    writeCheckedBlock(header, found, output);
    return;
  }
  bool lineFeed = output.endsLinesWithLineFeed();
  if (knownSender && (header.replyToPiece.empty() || header.piecesEndInLineFeed != lineFeed)) {
    std::string_view end = output.lineEnd();
    header.replyToPiece = join({"Reply-To: ", header.listReply, end, "From: "});
    header.replyToListPiece = join({end, "Reply to List: mailto:", header.listReply, end, end});
    header.piecesEndInLineFeed = lineFeed;
  }
  char* to = output.beginPieces();
  if (!found.date.empty()) {
    to = output.putLineEnd(TextOutput::put(TextOutput::put(to, "Date: "), found.date));
  }
  if (found.subject != kUnknownSubject) {
    to = output.putLineEnd(TextOutput::put(TextOutput::put(to, "Subject: "), found.subject));
  }
  if (knownSender) {
    to = TextOutput::put(to, header.replyToPiece);
    to = TextOutput::put(to, found.sender);
    to = TextOutput::put(output.putLineEnd(to), "CC: ");
    to = TextOutput::put(to, found.sender);
    to = output.putLineEnd(output.putLineEnd(to));
    to = TextOutput::put(to, "Reply to Sender: mailto:");
    to = TextOutput::put(to, address);
    to = TextOutput::put(to, header.replyToListPiece);
  } else {
    to = output.putLineEnd(to);
  }
  output.endPieces(to);
}

}  // namespace

bool isHeaderLine(std::string_view line) {
  std::string_view trimmedLine = withoutLeadingBlanks(line);
  return startsWithKey(trimmedLine, "subje") || startsWithKey(trimmedLine, "from:") ||
         startsWithKey(trimmedLine, "date:");
}

void startSubMessage(ConversionState& state, TextInput& input, TextOutput& output) {
  SubMessageHeader& header = state.subMessage;
  FoundValues found;
  dropHeldLines(header);
  // The line the scan stands on, and the one before it. The first scan
  // starts after the digest's header, every other one after the scan
  // before it.
  std::string_view line = state.headerLine, previousLine;
  // Lines are views of the input's buffer. When it moves its bytes, the
  // views that must outlive the next read move to their stores.
  size_t bufferMoves = input.bufferMoves();
  auto keepViews = [&] {
    keep(found.subject, header.subjectText);
    keep(found.sender, header.senderText);
    keep(found.date, header.dateText);
    keep(previousLine, header.previousText);  // last: a value may be a view of it
  };
  // Whether a value may hold an LF, and so a place where the boundary
  // follows it: only then are the made-up lines searched for one.
  bool valuesMayHoldLineFeed = false;
  // A header line that the division read is the scan's first line; the
  // title of a topic line is the subject the scan starts from.
  bool takesHandedLine = header.handover == Handover::headerLine;
  if (header.handover == Handover::topicTitle) found.subject = header.handedText;
  if (header.handover != Handover::nothing) {
    valuesMayHoldLineFeed = header.handedText.find('\n') != std::string::npos;
  }
  header.handover = Handover::nothing;
  bool keyFound = false;                  // a line of the scan matched a key
  bool heldFull = false;                  // the held lines would pass a string's length
  std::string_view* unfolding = nullptr;  // the value that a folded line continues
  std::string* unfoldingStore = nullptr;  // and its store
  openPart(state, output, "");
  do {
    // previousLine takes the line the scan stands on; at the end of the
    // input no line is read and the scan stays on it.
    previousLine = line;
    bool read = takesHandedLine || !input.atEnd();
    if (takesHandedLine) {
      line = header.handedText;
      takesHandedLine = false;
    } else if (read) {
      line = input.readLine();
      valuesMayHoldLineFeed = valuesMayHoldLineFeed || input.lastLineHeldLineFeed();
      if (input.bufferMoves() != bufferMoves) {
        bufferMoves = input.bufferMoves();
        keepViews();
      }
    } else {
      valuesMayHoldLineFeed = true;  // the line before, of whatever kind
    }
    std::string_view trimmedLine = withoutLeadingBlanks(line);
    std::string_view* value = nullptr;  // the value this line sets
    std::string* store = nullptr;
    size_t valueStart = 0;  // where the value begins after the key, counted from 1
    switch (keyOf(trimmedLine, state.allFormats)) {
      case Key::stars:
        found = FoundValues();
        copyInputLine(output, "From: ", state.listAddress);
        copyInputLine(output, "Subject: ", previousLine);
        output.writeLine("Date : 31 Dec 2099 00:00:00 +0000");
        output.writeLine("");
        copyInputLine(output, previousLine);
        copyInputLine(output, line);
        break;
      case Key::subject:
        value = &found.subject, store = &header.subjectText, valueStart = 9;
        break;
      case Key::date:
        value = &found.date, store = &header.dateText, valueStart = 6;
        break;
      case Key::from:
        value = &found.sender, store = &header.senderText, valueStart = 6;
        break;
      case Key::postedBy:
        // The sender of a Yahoo Groups "Posted by" message.
        value = &found.sender, store = &header.senderText, valueStart = 11;
        break;
      case Key::none:
        // No key: a folded line continues the value above it, unfolded as
        // mail readers do (the leading blank or tab stays); any other line
        // is held while no key has been found.
        if (unfolding != nullptr && isFoldedLine(line)) {
          *unfoldingStore = join({*unfolding, line});
          *unfolding = *unfoldingStore;
        } else {
          unfolding = nullptr;
          if (read && !keyFound && !line.empty() && !holdLine(header, line)) {
            heldFull = true;
            break;
          }
        }
        continue;
    }
    if (heldFull) break;
    if (value == nullptr) {
      unfolding = nullptr;
    } else {
      *value = withoutLeadingBlanks(from(trimmedLine, valueStart));
      unfolding = value, unfoldingStore = store;
    }
    keyFound = true;
    dropHeldLines(header);
  } while (!input.atEnd() && !line.empty());

  writeHeaderBlock(state, found, valuesMayHoldLineFeed, output);
  if (!keyFound && !header.heldLineEnds.empty()) {
    // The lines read were text, not a header: they stay where they stood.
    writeHeldLines(header, output);
    if (heldFull || line.empty()) copyInputLine(output, line);
  }
  if (state.reportMode) {
    printText("Message about ");
    printLine(join({found.subject, " from ", found.sender}));
  }
  state.messageCount += 1;
  // The next scan starts from the line this one stopped on.
  if (line != state.headerLine) copyText(state.headerLine, line);
}
