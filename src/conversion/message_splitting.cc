#include "conversion/message_splitting.h"

#include <bitset>
#include <vector>

#include "conversion/envelope.h"
#include "conversion/sub_message.h"
#include "textio/strings.h"

namespace {

struct SeparatorLines {
  std::vector<std::string> all;
  std::bitset<128> lengths;       // the lengths of all, for a quick first test
  std::string firstBytes;         // their first bytes, for a quick second one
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
  for (const std::string& line : lines.all) {
    lines.lengths.set(line.size());
    if (lines.firstBytes.find(line[0]) == std::string::npos) lines.firstBytes += line[0];
  }
  return lines;
}

// The six separator lines, built on first use and never changed.
const SeparatorLines& separatorLines() {
  static const SeparatorLines lines = buildSeparatorLines();
  return lines;
}

// A line that equals one of the separator lines exactly.
bool isSeparator(std::string_view line) {
  const SeparatorLines& lines = separatorLines();
  if (line.size() >= lines.lengths.size() || !lines.lengths.test(line.size())) return false;
  if (lines.firstBytes.find(line[0]) == std::string::npos) return false;
  for (const std::string& separator : lines.all) {
    if (line == separator) return true;
  }
  return false;
}

// A rule line right after a separator: the lines up to the next empty one
// go with the division.
bool startsSkip(std::string_view line) {
  const SeparatorLines& lines = separatorLines();
  return line == lines.encodedEqualsLine || line == lines.underscoreLine;
}

}  // namespace

void splitMessages(ConversionState& state, TextInput& input, TextOutput& output) {
  // A line read is a view of the input's buffer, valid up to the next read
  // or end test; the rare separator that must outlive one is copied.
  std::string separatorLine;
  do {
    std::string_view bodyLine = input.readLine();
    if (!isSeparator(bodyLine)) {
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
    if (!lookAheadLine.empty() && !startsSkip(lookAheadLine)) {  // a false alarm
      copyInputLine(output, separatorLine);
      copyInputLine(output, lookAheadLine);
      continue;
    }
    if (!lookAheadLine.empty()) {
      while (!input.atEnd()) {
        if (input.readLine().empty()) break;
      }
    }
    startSubMessage(state, input, output);
  } while (!input.atEnd());
}
