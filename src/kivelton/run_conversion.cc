#include "kivelton/run_conversion.h"

#include "conversion/convert_digest.h"
#include "conversion/credits.h"
#include "kivelton/banner.h"
#include "kivelton/command_line.h"
#include "kivelton/usage_screen.h"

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
