/*
 * Writes the multipart frame of the converted message: writeEnvelope opens it, openPart begins a
 * part with help from writePartHeader, and writeTrailer closes it. From and Subject values go
 * through writeHeaderLine, which blanks kept line ends, while writeBrokenLine shifts a boundary
 * found at a line start in other text.
 */
#include "conversion/envelope.h"

#include "conversion/credits.h"
#include "dosrt/strings.h"

bool beginsWithBoundary(std::string_view text) {
  return text.substr(0, kBoundaryLine.size()) == kBoundaryLine;
}

void writeBrokenLine(TextOutput& output, std::string_view key, std::string_view value,
                     Where where) {
  output.writeText(key, where);
  size_t written = 0;  // bytes of value written so far
  for (size_t at = value.find(kBoundaryLine); at != std::string_view::npos;
       at = value.find(kBoundaryLine, at + 1)) {
    // At offset 0 the value begins the line only if no key precedes it.
    bool lineStart = at == 0 ? key.empty() : value[at - 1] == '\n' || value[at - 1] == '\r';
    if (!lineStart) continue;
    output.writeText(value.substr(written, at - written), where);
    output.writeText(" ", where);
    // The boundary itself waits for the next piece: with "a\n--Message-Boundary-5383", at is 2, so
    // "a\n" and a blank go out, then the rest from offset 2.
    written = at;
  }
  output.writeLine(value.substr(written), where);
}

void writePartHeader(ConversionState& state, TextOutput& output, std::string_view subject) {
  writeHeaderLine(output, "From: ", state.digestFrom);
  writeHeaderLine(output, "Subject: ", subject);
  output.writeLine("Date: Mon, 01 Jan 1980 00:00 +0000");
}

void writeCharsetLines(const ConversionState& state, TextOutput& output) {
  if (state.body.charset.empty()) return;
  output.writeLine("MIME-Version: 1.0");
  output.writeLine("Content-Type: text/plain; charset=", state.body.charset);
}

void writeHeaderLine(TextOutput& output, std::string_view key, std::string_view value,
                     Where where) {
  if (value.find('\n') == std::string_view::npos) return output.writeLine(key, value, where);
  std::string line(value);
  for (size_t i = 0; i < line.size(); ++i) {
    // Looks for the LF in value, since line's own is already a blank: "a\n\rb" becomes "a", two
    // blanks, "b".
    if (line[i] == '\n' || (line[i] == '\r' && i > 0 && value[i - 1] == '\n')) line[i] = ' ';
  }
  output.writeLine(key, line, where);
}

void writeEnvelope(ConversionState& state, TextOutput& output) {
  output.writeLine("MIME-Version: 1.0");
  output.writeLine({"Content-type: Multipart/Digest; boundary=", kBoundaryLine.substr(2)});
  // The decoded text may hold bytes of eight bits.
  if (state.body.decoded) output.writeLine("Content-Transfer-Encoding: 8bit");
  output.writeLine("");
  openPart(state, output, state.digestSubject);
  // Must precede the empty line below, which ends the header block.
  writeCharsetLines(state, output);
  output.writeLine("");
  output.writeLine("This digest file has been Multi-Part MIME'd");
  output.writeLine(join({"using KIVELTON v ", state.versionText, " ", kAuthorCredit}));
  output.writeLine(kWebAddressLine);
  output.writeLine("");
}

void writeTrailer(TextOutput& output) {
  output.writeLine("");
  // The added "--" marks the end of the multipart, so what follows belongs to no part.
  output.writeLine({kBoundaryLine, "--"});
  output.writeLine("");
  output.writeLine("-- End --");
  output.writeLine("");
}
