#include "conversion/run_conversion.h"

#include "conversion/command_line.h"
#include "conversion/credits.h"
#include "conversion/digest_header.h"
#include "conversion/envelope.h"
#include "conversion/message_splitting.h"
#include "conversion/usage_screen.h"
#include "textio/console.h"
#include "textio/strings.h"

namespace {
void printBanner(const ConversionState& state) {
  printLine(versionLine(state.versionText));
  printLine("");
  printText("Converting digest from ");
  printText(state.inputPath);
  printText(" to ");
  printLine(state.outputPath);
  printLine("");
  printLine(kAuthorCredit);
  printLine(kWebAddressLine);
  printLine("");
  printLine("v2.4 adds support for Yahoo Groups messages using double underscore lines");
  printLine("");
}
}  // namespace

void convertDigest(ConversionState& state, TextInput& input, TextOutput& output) {
  copyDigestHeader(state, input, output);
  writeEnvelope(state, output);
  splitMessages(state, input, output);
  writeTrailer(output);
}

void runConversion() {
  ConversionState state;
  state.versionText = kVersionText;
  if (!parseCommandLine(state)) {
    showUsage(state);
    return;
  }
  state.outputPath = buildOutputPath(state.destDir, state.inputPath);
  printBanner(state);

  TextInput input;
  TextOutput output;
  input.open(state.inputPath);
  output.open(state.outputPath, input.identity());
  convertDigest(state, input, output);
  output.complete();

  if (state.reportMode) printMessageCount(state);
  // The input stays open and locked until it is deleted, so that only the
  // file that was converted is deleted, not one put in its place meanwhile.
  // The output stays locked until then, so that no other run replaces it
  // before the digest it holds exists nowhere else.
  output.checkStillNamed();
  input.deleteAndClose();
  output.close();
}

void printMessageCount(const ConversionState& state) {
  printText("Found ");
  printNumber(state.messageCount);
  printLine(" messages.");
}
