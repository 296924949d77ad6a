#include "conversion/envelope.h"

#include "conversion/credits.h"
#include "textio/strings.h"

void openPart(ConversionState& state, TextOutput& output, const std::string& subject) {
  output.writeLine(kBoundaryLine);
  output.writeLine("");
  if (!subject.empty()) {
    output.writeLine(join({"From: ", state.digestFrom}));
    output.writeLine(join({"Subject: ", subject}));
    output.writeLine("Date: Mon, 01 Jan 1980 00:00 +0000");
  }
}

void writeEnvelope(ConversionState& state, TextOutput& output) {
  output.writeLine("MIME-Version: 1.0");
  output.writeLine({"Content-type: Multipart/Digest; boundary=", kBoundaryLine.substr(2)});
  output.writeLine("");
  openPart(state, output, state.digestSubject);
  output.writeLine("");
  output.writeLine("This digest file has been Multi-Part MIME'd");
  output.writeLine(join({"using KIVELTON v ", state.versionText, " ", kAuthorCredit}));
  output.writeLine(kWebAddressLine);
  output.writeLine("");
}

void writeTrailer(TextOutput& output) {
  output.writeLine("");
  output.writeLine({kBoundaryLine, "--"});
  output.writeLine("");
  output.writeLine("-- End --");
  output.writeLine("");
}
