#include "conversion/message_splitting.h"

#include <bitset>
#include <vector>

#include "conversion/sub_message.h"
#include "textio/strings.h"

namespace {

struct SeparatorLines {
  std::vector<std::string> all;
  std::bitset<128> lengths;       // the lengths of all, for a quick first test
  std::string encodedEqualsLine;  // a line of equals signs in quoted-printable form
  std::string underscoreLine;     // the rule line of Yahoo Groups digests
};

SeparatorLines& separators() {
  static SeparatorLines lines;
  return lines;
}

// A rule line right after a separator: the lines up to the next empty one
// go with the division.
bool startsSkip(const std::string& line) {
  return line == separators().encodedEqualsLine || line == separators().underscoreLine;
}

}  // namespace

void buildSeparatorLines() {
  SeparatorLines& lines = separators();
  lines.encodedEqualsLine.clear();
  for (int i = 0; i < 25; ++i) lines.encodedEqualsLine = join({lines.encodedEqualsLine, "=3D"});
  lines.encodedEqualsLine = join({lines.encodedEqualsLine, "="});
  lines.underscoreLine = repeatChar(72, "_");
  lines.all = {
      repeatChar(30, "-"), repeatChar(70, "-"), repeatChar(76, "="), lines.encodedEqualsLine, "=3D",
      lines.underscoreLine};
  lines.lengths.reset();
  for (const std::string& line : lines.all) lines.lengths.set(line.size());
}

bool isSeparator(const std::string& line) {
  const SeparatorLines& lines = separators();
  if (line.size() >= lines.lengths.size() || !lines.lengths.test(line.size())) return false;
  for (const std::string& separator : lines.all) {
    if (line == separator) return true;
  }
  return false;
}

void splitMessages(ConversionState& state, TextInput& input, TextOutput& output) {
  std::string bodyLine;
  std::string lookAheadLine;
  std::string skippedLine;
  do {
    input.readLine(bodyLine);
    if (!isSeparator(bodyLine)) {
      if (std::string_view(bodyLine) != "-- End --") output.writeLine(bodyLine);
      continue;
    }
    if (input.atEnd()) {
      // Nothing follows to tell a division from text: the line stays text.
      output.writeLine(bodyLine);
      continue;
    }
    input.readLine(lookAheadLine);
    if (!lookAheadLine.empty() && !startsSkip(lookAheadLine)) {  // a false alarm
      output.writeLine(bodyLine);
      output.writeLine(lookAheadLine);
      continue;
    }
    if (!lookAheadLine.empty()) {
      while (!input.atEnd()) {
        input.readLine(skippedLine);
        if (skippedLine.empty()) break;
      }
    }
    startSubMessage(state, input, output);
  } while (!input.atEnd());
}
