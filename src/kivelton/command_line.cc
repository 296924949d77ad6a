/*
 * Cuts the command tail into switches, destination and input by 1-based positions, 0 meaning not
 * found, and then builds the output name from those parts.
 */
#include "kivelton/command_line.h"

#include "dosrt/command_tail.h"
#include "dosrt/strings.h"

bool parseCommandLine(ConversionState& state) {
  std::string command = commandTail();
  state.reportMode = findText(command, "/CHECK") > 0;
  state.allFormats = findText(command, "/ALL") > 0;
  // Everything from the first "/" on is dropped, the switches included.
  int slash = findText(command, "/");
  std::string arguments = slash > 0 ? leftPart(command, slash - 1) : command;
  int blank = findText(arguments, " ");
  if (blank == 0) {
    state.destDir = "";
    return false;
  }
  state.destDir = leftPart(arguments, blank - 1);
  state.inputPath = midPart(arguments, blank + 1);
  // A leading blank leaves the directory empty, and it stays so: a lone backslash would send the
  // output to the root.
  if (!state.destDir.empty() && rightPart(state.destDir, 1) != "\\") {
    state.destDir = join({state.destDir, "\\"});
  }
  return true;
}

std::string buildOutputPath(const std::string& destDir, const std::string& inputPath) {
  int dot = findText(inputPath, ".");
  std::string stem = leftPart(inputPath, dot - 1);
  // For C:\MAIL\DIGEST.TXT the last eight characters of the stem are L\DIGEST, cut after the
  // backslash to DIGEST, then overwritten to !IGEST.
  std::string base = rightPart(stem, 8);
  int backslash = findText(base, "\\");
  if (backslash > 0) base = midPart(base, backslash + 1);
  overwriteAt(base, 1, 1, "!");
  return join({destDir, base, ".cnm"});
}
