#include "conversion/digest_header.h"

#include "textio/strings.h"

void copyDigestHeader(ConversionState& state, TextInput& input, TextOutput& output) {
  for (;;) {
    state.headerLine = input.readLine();
    std::string& line = state.headerLine;
    // "from" has no colon: a mailbox line "From ..." counts too.
    if (startsWithKey(line, "from")) state.digestFrom = trimLeft(midPart(line, 6));
    if (startsWithKey(line, "subject")) {
      state.digestSubject = trimLeft(midPart(line, 9));
      line = join({"Subject: Converted ", state.digestSubject});
    }
    if (startsWithKey(line, "content-type")) line = join({"X-Comments: ", line});
    if (startsWithKey(line, "to:")) state.listAddress = trimLeft(midPart(line, 4));
    if (trimRight(line).empty()) return;
    output.writeLine(line);
  }
}
