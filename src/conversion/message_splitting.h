// The body pass: copies the digest body and divides it into messages at
// its separator lines.
#pragma once

#include <string_view>

#include "conversion/conversion_state.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

// Builds the separator lines; called once at the start of the run.
void buildSeparatorLines();

// A line that equals one of the separator lines exactly.
bool isSeparator(std::string_view line);

void splitMessages(ConversionState& state, TextInput& input, TextOutput& output);
