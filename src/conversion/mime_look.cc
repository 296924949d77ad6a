/*
 * Reads ahead line by line through the header and stops at the first blank line or the first
 * multipart value.
 */
#include "conversion/mime_look.h"

#include <string_view>

#include "dosrt/strings.h"

namespace {

std::string_view withoutBlanksAndTabs(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Only spaces count, so a line holding just a tab does not end the header; an empty line does.
bool isBlankLine(std::string_view line) { return line.find_first_not_of(' ') == line.npos; }

}  // namespace

bool declaresMultipart(TextInput& input) {
  constexpr std::string_view kKey = "content-type:";
  bool valueOnNextLine = false;
  std::string_view line;
  while (input.lookAhead(line)) {
    if (isBlankLine(line)) return false;
    if (valueOnNextLine && (line[0] == ' ' || line[0] == '\t') &&
        startsWithKey(withoutBlanksAndTabs(line), "multipart/")) {
      return true;
    }
    // Only the line directly after an empty value may supply it.
    valueOnNextLine = false;
    if (startsWithKey(line, kKey)) {
      std::string_view value = withoutBlanksAndTabs(line.substr(kKey.size()));
      if (startsWithKey(value, "multipart/")) return true;
      valueOnNextLine = value.empty();
    }
  }
  return false;
}
