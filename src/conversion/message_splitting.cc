#include "conversion/message_splitting.h"

#include <bitset>
#include <initializer_list>
#include <vector>

#include "conversion/envelope.h"
#include "conversion/header_scan.h"
#include "conversion/sub_message.h"
#include "dosrt/strings.h"
#include "textio/line_scan.h"

namespace {

struct SeparatorLines {
  std::vector<std::string> all;
  std::bitset<128> lengths;       // the lengths of all, for a quick first test
  std::string encodedEqualsLine;  // a line of equals signs in quoted-printable form
  std::string underscoreLine;     // the rule line of Yahoo Groups digests
};

SeparatorLines buildSeparatorLines() {
  SeparatorLines lines;
  for (int i = 0; i < 25; ++i) lines.encodedEqualsLine = join({lines.encodedEqualsLine, "=3D"});
  lines.encodedEqualsLine = join({lines.encodedEqualsLine, "="});
  lines.underscoreLine = repeatChar(72, "_");
  lines.all = {
      repeatChar(30, "-"), repeatChar(70, "-"), repeatChar(76, "="), lines.encodedEqualsLine, "=3D",
      lines.underscoreLine};
  for (const std::string& line : lines.all) lines.lengths.set(line.size());
  return lines;
}

// The six separator lines, built on first use and never changed.
const SeparatorLines& separatorLines() {
  static const SeparatorLines lines = buildSeparatorLines();
  return lines;
}

// A line of 25 or more equals signs and nothing else: in a body decoded
// from quoted-printable, what the encoded rule line of equals signs has
// become, and it is read as that line was.
bool isDecodedEqualsRule(std::string_view line) {
  return line.size() >= 25 && line.find_first_not_of('=') == std::string_view::npos;
}

// A rule line right after a separator: the lines up to the next empty one
// go with the division.
bool startsSkip(std::string_view line, bool decodedQuotedPrintable) {
  const SeparatorLines& lines = separatorLines();
  return line == lines.encodedEqualsLine || line == lines.underscoreLine ||
         (decodedQuotedPrintable && isDecodedEqualsRule(line));
}

// In a body decoded from quoted-printable, the encoded separators "=3D"
// and the encoded rule line have become a lone "=" and a line of equals
// signs; each is a separator as its encoded form was.
bool isDecodedSeparator(std::string_view line) { return line == "=" || isDecodedEqualsRule(line); }

// Where the title of a Yahoo Groups topic line begins ("1b. Re: Rally":
// digits, one lower-case letter, ". ", the title), or 0 for any other line.
size_t topicTitleStart(std::string_view line) {
  size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits == 0 || line.size() < digits + 3) return 0;
  if (line[digits] < 'a' || line[digits] > 'z') return 0;
  if (line[digits + 1] != '.' || line[digits + 2] != ' ') return 0;
  return digits + 3;
}

// With every format on, a header line or a topic line right after a
// separator divides, and the division hands it to the header scan. False
// for any other line, which is then the body pass's. A header line's
// division stands only if its scan finds enough (divides): the division's
// lines are held as text for the case it does not.
bool handsOver(HeaderScan& next, std::string_view line,
               std::initializer_list<std::string_view> divisionLines) {
  if (line.empty()) return false;  // most often: neither
  if (isHeaderLine(line)) {
    next.handover = Handover::headerLine;
    copyText(next.handedText, line);
    next.tentativeText.clear();
    for (std::string_view divisionLine : divisionLines) next.tentativeText.hold(divisionLine);
    return true;
  }
  size_t title = topicTitleStart(line);
  if (title == 0) return false;
  size_t firstByte = line.find_first_not_of(' ', title);
  next.handover = Handover::topicTitle;
  copyText(next.handedText, firstByte == std::string_view::npos ? "" : line.substr(firstByte));
  return true;
}

// Two rule lines of Yahoo Groups in a row, neither padded.
bool isDoubleRule(std::string_view separatorLine, std::string_view lookAheadLine) {
  const std::string& underscoreLine = separatorLines().underscoreLine;
  return separatorLine == underscoreLine && lookAheadLine == underscoreLine;
}

// Reads and drops lines up to and with the next empty one, or to the end.
void skipToEmptyLine(TextInput& input) {
  while (!input.atEnd()) {
    if (input.readLine().empty()) break;
  }
}

// What isSeparator tells, inline, of the lines built: the body pass asks it
// of every line that is not plain.
inline bool equalsSeparator(const SeparatorLines& lines, std::string_view line) {
  if (line.size() >= lines.lengths.size() || !lines.lengths.test(line.size())) return false;
  if (!isCandidateStart(line[0])) return false;  // each one begins with '-', '=' or '_'
  for (const std::string& separator : lines.all) {
    if (line == separator) return true;
  }
  return false;
}

}  // namespace

bool isSeparator(std::string_view line) { return equalsSeparator(separatorLines(), line); }

namespace {

// The line between the messages of a Mailman 2.0 digest.
constexpr std::string_view kMailmanLine = "--__--__--";

// What isWiderSeparator tells, of the lines built.
bool widerSeparator(const SeparatorLines& lines, std::string_view line) {
  size_t last = line.find_last_not_of(" \t");
  if (last == std::string_view::npos) return false;
  line = line.substr(0, last + 1);
  if (line == kMailmanLine) return true;
  for (const std::string& separator : lines.all) {
    if (line == separator) return true;
  }
  return false;
}

}  // namespace

bool isWiderSeparator(std::string_view line) { return widerSeparator(separatorLines(), line); }

void splitMessages(ConversionState& state, TextInput& input, TextOutput& output) {
  // A line read is a view of the input's buffer, valid through the next
  // read at least: the separator line lasts while its look-ahead line is
  // read.
  std::string_view separatorLine;
  const SeparatorLines& lines = separatorLines();
  do {
    // Most body lines are plain: no separator, no "-- End --" and nothing a
    // copy would change (see takePlainLines), so a run of them is copied in
    // one piece. Lines that begin with '-' are never plain, and a line with
    // no LF holds the boundary only at its start: the run needs no break.
    // The output ends its lines as the input does, so the run's own line
    // ends are the right ones.
    if (input.readsLineFeedEnds() == output.endsLinesWithLineFeed()) {
      if (std::string_view run = input.takePlainLines(); !run.empty()) {
        output.writeText(run);
        if (input.atEnd()) break;
      }
    }
    std::string_view bodyLine = input.readLine();
    if (!equalsSeparator(lines, bodyLine) &&
        !(state.allFormats && widerSeparator(lines, bodyLine)) &&
        !(state.body.quotedPrintable && isDecodedSeparator(bodyLine))) {
      if (bodyLine != "-- End --") copyInputLine(output, bodyLine);
      continue;
    }
    separatorLine = bodyLine;
    if (input.atEnd()) {
      // Nothing follows to tell a division from text: the line stays text.
      copyInputLine(output, separatorLine);
      continue;
    }
    std::string_view lookAheadLine = input.readLine();
    if (state.allFormats && handsOver(state.headerScan, lookAheadLine, {separatorLine})) {
      startSubMessage(state, input, output);
      continue;
    }
    if (!lookAheadLine.empty() &&
        !startsSkip(lookAheadLine, state.body.quotedPrintable)) {  // a false alarm
      copyInputLine(output, separatorLine);
      copyInputLine(output, lookAheadLine);
      continue;
    }
    if (!lookAheadLine.empty()) {
      if (state.allFormats && isDoubleRule(separatorLine, lookAheadLine) && !input.atEnd()) {
        // The line after a double rule may hand over as the look-ahead
        // line does; any other line is the skip's first. The two rules are
        // the underscore line twice.
        std::string_view line = input.readLine();
        const std::string& rule = lines.underscoreLine;
        if (!handsOver(state.headerScan, line, {rule, rule}) && !line.empty()) {
          skipToEmptyLine(input);
        }
      } else {
        skipToEmptyLine(input);
      }
    }
    startSubMessage(state, input, output);
  } while (!input.atEnd());
}
