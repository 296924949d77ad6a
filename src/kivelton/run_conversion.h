// The run: command line, output name, banner, the passes, the count line
// and the deletion of the input.
#pragma once

#include "conversion/conversion_state.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

// The program's run, from the command line to the deletion of the input, or
// the usage screen. A failure is raised to the caller.
void runConversion();

// The closing line of report mode: "Found ", the count, " messages.".
void printMessageCount(const ConversionState& state);

// The four passes over open files: digest header, envelope, body, trailer.
void convertDigest(ConversionState& state, TextInput& input, TextOutput& output);
