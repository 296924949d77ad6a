#include "conversion/digest_header.h"

#include "dosrt/strings.h"

namespace {

// A transfer encoding that MIME allows on a multipart: 7bit, 8bit or
// binary, in any letter case, after blanks and tabs.
bool isIdentityEncoding(std::string_view value) {
  size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  value = value.substr(first);
  return startsWithKey(value, "7bit") || startsWithKey(value, "8bit") ||
         startsWithKey(value, "binary");
}

constexpr std::string_view kTransferEncodingKey = "content-transfer-encoding:";

}  // namespace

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
    // The digest's encoding would land on the new multipart, which allows
    // none but these three: any other is made a comment, as Content-Type is.
    if (startsWithKey(line, kTransferEncodingKey) &&
        !isIdentityEncoding(std::string_view(line).substr(kTransferEncodingKey.size()))) {
      line = join({"X-Comments: ", line});
    }
    if (trimRight(line).empty()) return;
    output.writeLine(line);
  }
}
