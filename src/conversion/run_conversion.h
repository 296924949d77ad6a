// The run: command line, output name, banner, the passes, the count line
// and the deletion of the input.
#pragma once

#include "conversion/conversion_state.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

// The program's entry. It does not return: the run ends through endRun,
// the usage screen or a failure.
[[noreturn]] void runConversion();

// The four passes over open files: digest header, envelope, body, trailer.
void convertDigest(ConversionState& state, TextInput& input, TextOutput& output);
