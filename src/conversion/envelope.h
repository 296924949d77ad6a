// The MIME frame of the converted message: the header lines and first part,
// the opening of every part, and the closing trailer.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "conversion/conversion_state.h"
#include "textio/text_output.h"

// The line that opens every part; the boundary is what follows its "--".
constexpr std::string_view kBoundaryLine = "--Message-Boundary-5383";

// The MIME header, the first part's opening, its charset lines and its
// note; the MIME header says 8bit when the body was decoded.
void writeEnvelope(ConversionState& state, TextOutput& output);
// The From, Subject and Date lines of a part that has a subject.
void writePartHeader(ConversionState& state, TextOutput& output, std::string_view subject);

// A boundary line and an empty line; From, Subject and Date lines follow
// when the subject is not empty. Inline: every contained message opens a
// part.
inline void openPart(ConversionState& state, TextOutput& output, std::string_view subject) {
  char* to = TextOutput::put(output.beginPieces(), kBoundaryLine);
  // Both line ends as one piece of each form: the mode is read once.
  to = output.endsLinesWithLineFeed() ? TextOutput::put(to, "\n\n")
                                      : TextOutput::put(to, "\r\n\r\n");
  output.endPieces(to);
  if (!subject.empty()) writePartHeader(state, output, subject);
}
void writeTrailer(TextOutput& output);

// The last lines of a part's first header block when the digest names a
// character set: "MIME-Version: 1.0" and its text/plain Content-Type.
void writeCharsetLines(const ConversionState& state, TextOutput& output);

// Writes a line of a MIME header block: key, the program's own text, then
// value, a text of the input. Each LF kept inside value, and each CR kept
// right after one, is written as a blank: no header line ends inside it,
// so no text of a poster's adds a header field or holds a boundary.
void writeHeaderLine(TextOutput& output, std::string_view key, std::string_view value,
                     Where where = Where::current());

// Whether the text begins with the boundary; out of line, as only a line
// that begins with '-' asks it.
bool beginsWithBoundary(std::string_view text);

// Whether a text might hold a place where the boundary begins a line: it
// is long enough, and it begins with the boundary or holds an LF. readLine
// keeps a CR inside a line only directly after an LF, so a text of the
// input without an LF holds no kept CR either, and the boundary can then
// begin a line only at its start. Nearly every line fails this at once, so
// only the rare one is searched; a line of dashes fails at its third byte.
inline bool mightHoldBoundary(std::string_view text, bool atLineStart) {
  if (text.size() < kBoundaryLine.size()) return false;
  if (atLineStart && text[0] == '-' && beginsWithBoundary(text)) return true;
  return std::memchr(text.data(), '\n', text.size()) != nullptr;
}

// Writes key and value as one line, with a blank before each place of value
// where the boundary begins the line or follows a kept LF or CR. The place
// by value: the inline copyInputLine calls it only for the rare line.
void writeBrokenLine(TextOutput& output, std::string_view key, std::string_view value, Where where);

// Writes a line that holds text of the input, after the MIME header. A mail
// parser takes "--Message-Boundary-5383" where it begins a line, or where it
// follows an LF or CR kept inside one, as the boundary of a part: each such
// place gets one blank before it, so no line of a message can open or end
// a part. Every other byte is written as it is.
inline void copyInputLine(TextOutput& output, std::string_view line,
                          Where where = Where::current()) {
  if (mightHoldBoundary(line, true)) {
    writeBrokenLine(output, {}, line, where);
  } else {
    output.writeLine(line, where);
  }
}

// The same for a made-up line: key, the program's own text that holds no
// line end, then value, a text of the input.
inline void copyInputLine(TextOutput& output, std::string_view key, std::string_view value,
                          Where where = Where::current()) {
  if (mightHoldBoundary(value, key.empty())) {
    writeBrokenLine(output, key, value, where);
  } else {
    output.writeLine(key, value, where);
  }
}
