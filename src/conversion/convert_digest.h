// The conversion that both programs run over their open files, and the
// closing line of its report.
#pragma once

#include "conversion/conversion_state.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

// The four passes over open files: digest header, envelope, body, trailer.
void convertDigest(ConversionState& state, TextInput& input, TextOutput& output);

// The closing line of report mode: "Found ", the count, " messages.".
void printMessageCount(const ConversionState& state);
