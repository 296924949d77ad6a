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
  output.open(state.outputPath, input.identity().permissions);
  convertDigest(state, input, output);
  output.close();

  if (state.reportMode) printMessageCount(state);
  // The input stays open and locked until it is deleted, so that only the
  // file that was converted is deleted, not one put in its place meanwhile.
  input.deleteAndClose();
}
