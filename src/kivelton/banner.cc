/*
 * Prints the version, both paths and the credits through the console calls, changing nothing in
 * the state, so outputPath must be set before the call.
 */
#include "kivelton/banner.h"

#include "conversion/credits.h"
#include "dosrt/console.h"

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
