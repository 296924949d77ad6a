// The command line: the two switches, the destination directory, the input
// name and the output name made from them.
#pragma once

#include <string>

#include "conversion/conversion_state.h"
#include "dosrt/basic_error.h"

// False when the argument text holds no blank: the usage screen is due.
bool parseCommandLine(ConversionState& state);

// The destination directory, then "!" and the rest of the input's base
// name, then ".cnm".
std::string buildOutputPath(const std::string& destDir, const std::string& inputPath);
